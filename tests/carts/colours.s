| Colour bars for the display checks: plane A holds five bands of solid tiles, 64
| pixels wide in H40 (white, red, green, blue, dark grey), down all 224 lines. While
| START is held on pad 1 the picture is 32 cells wide (H32), else 40 (H40).

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    PAD1_DATA, 0xA10003
        .equ    PAD1_CTRL, 0xA10009

        .org    0
        dc.l    0x00FFFE00
        dc.l    start
        .rept   62
        dc.l    ignore
        .endr

        .org    0x200
start:
        move.w  #0x2700,%sr
        lea     VDP_CTRL,%a0
        lea     VDP_DATA,%a1

        lea     registers,%a2
        moveq   #REGISTERS-1,%d0
1:      move.w  (%a2)+,(%a0)
        dbra    %d0,1b

        move.l  #0xC0000000,(%a0)       | CRAM from entry 0
        lea     palette,%a2
        moveq   #PALETTE-1,%d0
2:      move.w  (%a2)+,(%a1)
        dbra    %d0,2b

        move.l  #0x40200000,(%a0)       | VRAM 0x0020: tiles 1-5
        lea     fills,%a2
        moveq   #4,%d0
3:      move.l  (%a2)+,%d2
        moveq   #7,%d1
4:      move.l  %d2,(%a1)
        dbra    %d1,4b
        dbra    %d0,3b

        move.l  #0x40000003,(%a0)       | VRAM 0xC000: plane A, 64 x 32 cells
        moveq   #31,%d4
5:      moveq   #0,%d5
6:      moveq   #0,%d6
        move.w  %d5,%d6
        lsr.w   #3,%d6
        divu    #5,%d6
        swap    %d6                     | band number mod 5
        addq.w  #1,%d6
        move.w  %d6,(%a1)
        addq.w  #1,%d5
        cmp.w   #64,%d5
        bne.s   6b
        dbra    %d4,5b

        move.w  #0x8144,(%a0)           | display on
        move.b  #0x40,PAD1_CTRL         | TH is an output

loop:
        move.b  #0x00,PAD1_DATA         | TH low: START in bit 5, 0 while pressed
        nop
        nop
        move.b  PAD1_DATA,%d0
        btst    #5,%d0
        bne.s   wide
        move.w  #0x8C00,(%a0)           | H32
        bra.s   loop
wide:
        move.w  #0x8C81,(%a0)           | H40
        bra.s   loop

ignore:
        rte

registers:
        dc.w    0x8004, 0x8104, 0x8230, 0x8334, 0x8407, 0x8578, 0x8700, 0x8A00
        dc.w    0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
        .equ    REGISTERS, (. - registers) / 2

palette:
        dc.w    0x0000, 0x0EEE, 0x000E, 0x00E0, 0x0E00, 0x0222
        .equ    PALETTE, (. - palette) / 2

fills:
        dc.l    0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555
