| A game whose second instruction is MOVEC (0x4E7A), which the 68000 does not have: the
| 68000 halts on it ("Invalid instruction").

        .org    0
        dc.l    0x00FFFE00
        dc.l    start
        .rept   62
        dc.l    ignore
        .endr

        .org    0x200
start:
        move.w  #0x2700,%sr
        .word   0x4E7A, 0x0002
1:      bra.s   1b

ignore:
        rte
