| Battery RAM for the save checks: the cartridge declares 16 KB of battery RAM at
| 0x200001-0x207FFF (odd bytes), writes "ROVA" into its first four bytes and then counts
| up in the fifth, for ever, with the display off.

        .equ    SRAM, 0x200001
        .equ    SRAM_SWITCH, 0xA130F1

        .org    0
        dc.l    0x00FFFE00
        dc.l    start
        .rept   62
        dc.l    ignore
        .endr

        .org    0x200
start:
        move.w  #0x2700,%sr
        move.b  #1,SRAM_SWITCH          | battery RAM in, writable
        lea     SRAM,%a0
        move.b  #'R',(%a0)
        move.b  #'O',2(%a0)
        move.b  #'V',4(%a0)
        move.b  #'A',6(%a0)
        moveq   #0,%d0
1:      addq.b  #1,%d0
        move.b  %d0,8(%a0)
        bra.s   1b

ignore:
        rte
