| A game whose code runs on for 12000 NOPs without a branch: its first block passes the
| most instructions a block may hold ("Something has gone seriously wrong"), and it then
| waits for ever.

        .org    0
        dc.l    0x00FFFE00
        dc.l    start
        .rept   62
        dc.l    ignore
        .endr

        .org    0x200
start:
        .rept   12000
        nop
        .endr
1:      bra.s   1b

ignore:
        rte
