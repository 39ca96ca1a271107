| A title screen (a blue backdrop) that waits for START on pad 1 and then runs ILLEGAL
| (0x4AFC): the emulated machine reports "Illegal instruction" in the frame in which the
| press is first read, while START is still held.

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    PORT_A_DATA, 0xA10003
        .equ    PORT_A_CTRL, 0xA10009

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
        move.w  #0x8004,(%a0)           | mode 1: no H interrupt
        move.w  #0x8144,(%a0)           | mode 2: display on, no V interrupt
        move.w  #0x8700,(%a0)           | backdrop: palette 0, colour 0
        move.l  #0xC0000000,(%a0)       | CRAM write from 0
        move.w  #0x0E00,VDP_DATA        | blue
        move.b  #0x40,PORT_A_CTRL       | TH is an output
        lea     PORT_A_DATA,%a1
wait:
        move.b  #0x00,(%a1)             | TH low: START and A in bits 5 and 4
        nop
        move.b  (%a1),%d0
        btst    #5,%d0                  | active low
        bne.s   wait
        illegal
1:      bra.s   1b

ignore:
        rte
