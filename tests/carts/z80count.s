| z80count: the 68000 loads a Z80 program (z80count.z80.s) into Z80 RAM and starts it,
| then keeps copying what the Z80 found into work RAM: the vertical-blank count as a
| big-endian word at 0xFF0000 and the banked cartridge byte at 0xFF0002.

        .org    0
        dc.l    0x00FFFE00              | initial supervisor stack
        dc.l    start                   | initial pc
        .rept   62
        dc.l    ignore
        .endr

        .org    0x200
start:
        move.w  #0x2700,%sr
        move.w  #0x0100,0xA11100        | take the Z80's bus
        move.w  #0x0100,0xA11200        | and let its reset line go
1:      btst    #0,0xA11100
        bne.s   1b

        lea     z80_program(%pc),%a0
        lea     0xA00000,%a1
        move.w  #z80_program_end-z80_program-1,%d0
2:      move.b  (%a0)+,(%a1)+
        dbra    %d0,2b

        move.w  #0x0000,0xA11200        | hold the Z80 in reset
        move.w  #0x0000,0xA11100        | give its bus back
        move.w  #0x0100,0xA11200        | release reset: it starts at 0

main:
        move.w  #0x0100,0xA11100
3:      btst    #0,0xA11100
        bne.s   3b
        move.b  0xA01001,0xFF0000       | count, high byte
        move.b  0xA01000,0xFF0001       | count, low byte
        move.b  0xA01002,0xFF0002       | the banked byte
        move.w  #0x0000,0xA11100
        move.w  #500,%d0
4:      dbra    %d0,4b
        bra.s   main

ignore:
        rte

z80_program:
        .incbin "z80count.z80"
z80_program_end:

        .org    0x18123
        dc.b    0xA7                    | read by the Z80 through bank 0x018000
