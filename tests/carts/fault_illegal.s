| A game that runs ILLEGAL (0x4AFC) as its first instruction, then waits for ever: the
| emulated machine reports "Illegal instruction".

        .org    0
        dc.l    0x00FFFE00
        dc.l    start
        .rept   62
        dc.l    ignore
        .endr

        .org    0x200
start:
        move.w  #0x2700,%sr
        illegal
1:      bra.s   1b

ignore:
        rte
