| ROVA demo cartridge.
| For now it only sets up the VDP and waits for vertical blanks.

        .org    0
        dc.l    0x00FFFE00              | initial supervisor stack
        dc.l    start                   | initial pc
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
        lea     0xC00004,%a0
        move.w  #0x8004,(%a0)           | mode 1: no H interrupt
        move.w  #0x8174,(%a0)           | mode 2: display, V interrupt, DMA
        move.w  #0x8C81,(%a0)           | mode 4: H40
        move.w  #0x2000,%sr
loop:
        stop    #0x2000
        bra.s   loop

vblank:
        addq.l  #1,0xFF0000
        rte

ignore:
        rte
