| saves: a cartridge with battery RAM for the save checks.
|
| At every start it counts itself in battery RAM: the odd bytes at 0x200001 and 0x200003
| hold "RV" once it has started before, 0x200005 the number of starts, and 0x200011-
| 0x20001F the bytes 0xA1-0xA8. Work RAM gets "SAVE" at 0xFF0100 and the number of
| starts at 0xFF0104; Z80 RAM gets "Z80!" at 0x0100 with the Z80 held in reset. VRAM
| holds tile 1 (rows 12345678 and 9ABCDEF0) from 0x0020; plane A at 0xC000 has it in
| every other cell. The vertical-blank handler counts frames in the word at 0xFF0000 and
| from that count scrolls plane A down one line a frame and steps the background colour,
| so every frame's picture tells how far the game has run.

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    SRAM, 0x200001

        .org    0
        dc.l    0x00FFFE00
        dc.l    start
        .rept   28
        dc.l    ignore
        .endr
        dc.l    vblank                  | level 6 autovector
        .rept   33
        dc.l    ignore
        .endr

        .org    0x200
start:
        move.w  #0x2700,%sr
        lea     VDP_CTRL,%a0
        lea     VDP_DATA,%a1

        | Battery RAM: count this start.
        lea     SRAM,%a2
        cmp.b   #'R',0(%a2)
        bne.s   fresh
        cmp.b   #'V',2(%a2)
        beq.s   counted
fresh:
        move.b  #'R',0(%a2)
        move.b  #'V',2(%a2)
        move.b  #0,4(%a2)
counted:
        addq.b  #1,4(%a2)
        moveq   #7,%d0
        moveq   #-95,%d1                | 0xA1
        lea     16(%a2),%a3
1:      move.b  %d1,(%a3)
        addq.l  #2,%a3
        addq.b  #1,%d1
        dbra    %d0,1b

        | Work RAM.
        move.l  #0x53415645,0xFF0100    | "SAVE"
        move.b  4(%a2),0xFF0104
        move.w  #0,0xFF0000

        | Z80 RAM, then the Z80 stays in reset.
        move.w  #0x0100,0xA11100
        move.w  #0x0100,0xA11200
2:      btst    #0,0xA11100
        bne.s   2b
        move.l  #0x5A383021,%d0         | "Z80!"
        lea     0xA00100,%a3
        rol.l   #8,%d0
        move.b  %d0,(%a3)+
        rol.l   #8,%d0
        move.b  %d0,(%a3)+
        rol.l   #8,%d0
        move.b  %d0,(%a3)+
        rol.l   #8,%d0
        move.b  %d0,(%a3)+
        move.w  #0x0000,0xA11200
        move.w  #0x0000,0xA11100

        | The VDP.
        lea     registers,%a2
        moveq   #REGISTERS-1,%d0
3:      move.w  (%a2)+,(%a0)
        dbra    %d0,3b

        move.l  #0xC0000000,(%a0)       | CRAM from entry 0
        lea     palette,%a2
        moveq   #PALETTE-1,%d0
4:      move.w  (%a2)+,(%a1)
        dbra    %d0,4b

        move.l  #0x40200000,(%a0)       | VRAM 0x0020: tile 1
        moveq   #3,%d0
5:      move.l  #0x12345678,(%a1)
        move.l  #0x9ABCDEF0,(%a1)
        dbra    %d0,5b

        move.l  #0x40000003,(%a0)       | VRAM 0xC000: plane A, 64 x 32 cells
        move.w  #64*32/2-1,%d0
6:      move.w  #0x0001,(%a1)
        move.w  #0x0000,(%a1)
        dbra    %d0,6b

        move.w  #0x8164,(%a0)           | display and V interrupt on
        move.w  #0x2000,%sr
idle:
        stop    #0x2000
        bra.s   idle

vblank:
        movem.l %d0/%a0-%a1,-(%sp)
        lea     VDP_CTRL,%a0
        lea     VDP_DATA,%a1
        addq.w  #1,0xFF0000
        move.w  0xFF0000,%d0
        move.l  #0x40000010,(%a0)       | VSRAM 0: plane A's vertical scroll
        move.w  %d0,(%a1)
        lsr.w   #2,%d0
        and.w   #7,%d0
        or.w    #0x8700,%d0             | background: palette 0, colours 0-7
        move.w  %d0,(%a0)
        movem.l (%sp)+,%d0/%a0-%a1
        rte

ignore:
        rte

registers:
        dc.w    0x8004, 0x8124, 0x8230, 0x8334, 0x8407, 0x8578, 0x8700, 0x8A00
        dc.w    0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
        .equ    REGISTERS, (. - registers) / 2

palette:
        dc.w    0x0000, 0x0EEE, 0x000E, 0x00E0, 0x0E00, 0x0222, 0x0E0E, 0x00EE
        dc.w    0x0444, 0x0666, 0x0888, 0x0AAA, 0x0CCC, 0x0E80, 0x008E, 0x08E0
        .equ    PALETTE, (. - palette) / 2
