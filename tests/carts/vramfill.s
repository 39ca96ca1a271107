| VRAM fill test cartridge. Writes 0x5A5A over all of VRAM through the data port, then
| clears it with one DMA fill of length 0 (the whole 64 KB) with the display off, and
| waits for the DMA-busy status bit to drop. Leaves in work RAM:
|
|   0xFF0000  long  "DONE" once the fill has drained
|   0xFF0004  long  passes of the status poll while DMA busy was set
|   0xFF0008  long  frames counted by the V interrupt before the fill started
|   0xFF000C  long  frames counted by the V interrupt when busy dropped

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    SIGNATURE, 0xFF0000
        .equ    POLLS, 0xFF0004
        .equ    FRAMES_BEFORE, 0xFF0008
        .equ    FRAMES_AFTER, 0xFF000C
        .equ    VBLANKS, 0xFF0010

        .org    0
        dc.l    0x00FFFE00
        dc.l    start
        .rept   28
        dc.l    ignore
        .endr
        dc.l    vblank                  | 30: level 6 autovector
        .rept   33
        dc.l    ignore
        .endr

        .org    0x200
start:
        move.w  #0x2700,%sr
        lea     SIGNATURE,%a0
        moveq   #7,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b

        lea     VDP_CTRL,%a0
        lea     VDP_DATA,%a1
        lea     registers,%a2
        moveq   #REGISTERS-1,%d0
2:      move.w  (%a2)+,(%a0)
        dbra    %d0,2b

        move.l  #0x40000000,(%a0)       | VRAM from 0, every word 0x5A5A
        move.w  #0x7FFF,%d0
3:      move.w  #0x5A5A,(%a1)
        dbra    %d0,3b

        move.w  #0x2000,%sr             | V interrupts on
        move.l  VBLANKS,FRAMES_BEFORE
        move.w  #0x8F01,(%a0)           | increment 1
        move.w  #0x9300,(%a0)           | length 0: the whole 64 KB
        move.w  #0x9400,(%a0)
        move.w  #0x9780,(%a0)           | DMA mode: fill
        move.l  #0x40000080,(%a0)       | VRAM write from 0, DMA
        move.w  #0x0000,(%a1)           | the fill byte
        moveq   #0,%d3
4:      addq.l  #1,%d3
        move.w  (%a0),%d0
        btst    #1,%d0
        bne.s   4b
        move.l  %d3,POLLS
        move.l  VBLANKS,FRAMES_AFTER
        move.l  #0x444F4E45,SIGNATURE   | "DONE"
5:      bra.s   5b

vblank:
        addq.l  #1,VBLANKS
        rte

ignore:
        rte

registers:
        | Mode 5, display off with V interrupts and DMA on, H40, plane A 0xC000, plane B
        | 0xE000, sprites 0xF000, hscroll 0xFC00, 64 x 32 planes.
        dc.w    0x8004, 0x8134, 0x8230, 0x8334, 0x8407, 0x8578, 0x8700, 0x8A00
        dc.w    0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
        .equ    REGISTERS, (. - registers) / 2
