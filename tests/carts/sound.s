| sound: one thing at a time on each sound chip, at fixed frames (V interrupts counted
| from the start):
|   frames 10-39  PSG tone 0 at 254 (440 Hz NTSC), full volume;
|   frames 50-79  FM channel 0: operator 4 alone (algorithm 0), F-number 1083, block 5
|                 (880 Hz NTSC), full level, keyed off in frame 80;
|   frame 90 on   the Z80 program (sound.z80.s) steps the DAC up seven times, paced by
|                 YM2612 timer A, and back to the centre.

        .equ    PSG, 0xC00011
        .equ    VDP_CTRL, 0xC00004
        .equ    VERSION, 0xA10001
        .equ    TMSS, 0xA14000
        .equ    Z80_RAM, 0xA00000
        .equ    Z80_BUSREQ, 0xA11100
        .equ    Z80_RESET, 0xA11200
        .equ    YM_ADDR, 0xA04000
        .equ    YM_DATA, 0xA04001
        .equ    VBL_COUNT, 0xFF0000     | long: V interrupts taken
        .equ    GO_FLAG, 0x1F00         | in Z80 RAM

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
        move.w  #0x2700, %sr
        move.b  VERSION, %d0
        andi.b  #0x0F, %d0
        beq.s   no_tmss
        move.l  #0x53454741, TMSS
no_tmss:
        tst.w   VDP_CTRL
        move.w  #0x8004, VDP_CTRL       | no H interrupt
        move.w  #0x8124, VDP_CTRL       | display off, V interrupt on
        clr.l   VBL_COUNT

        move.w  #0x0100, Z80_BUSREQ     | take the Z80's bus
        move.w  #0x0100, Z80_RESET
1:      btst    #0, Z80_BUSREQ
        bne.s   1b
        lea     z80_program(%pc), %a0
        lea     Z80_RAM, %a1
        move.w  #z80_program_end - z80_program - 1, %d0
2:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 2b
        move.b  #0, Z80_RAM + GO_FLAG
        move.b  #0, Z80_RAM + GO_FLAG + 1
        move.w  #0x0000, Z80_RESET      | reset the Z80 and the YM2612
        move.w  #0x0000, Z80_BUSREQ
        move.w  #0x0100, Z80_RESET      | the Z80 starts
        move.w  #0x2000, %sr

        moveq   #10, %d0
        bsr.w   wait_frame
        move.b  #0x8E, PSG              | tone 0 = 0x0FE
        move.b  #0x0F, PSG
        move.b  #0x90, PSG              | volume 0: full
        moveq   #40, %d0
        bsr.w   wait_frame
        move.b  #0x9F, PSG              | silent

        moveq   #50, %d0
        bsr.w   wait_frame
        lea     fm_note(%pc), %a0
        bsr.w   ym_table
        moveq   #80, %d0
        bsr.w   wait_frame
        lea     fm_off(%pc), %a0
        bsr.w   ym_table

        moveq   #90, %d0
        bsr.w   wait_frame
        bsr.w   z80_bus_take
        move.b  #1, Z80_RAM + GO_FLAG
        move.w  #0x0000, Z80_BUSREQ
idle:
        bra.s   idle

| Waits until %d0 V interrupts have been taken.
wait_frame:
        cmp.l   VBL_COUNT, %d0
        bgt.s   wait_frame
        rts

z80_bus_take:
        move.w  #0x0100, Z80_BUSREQ
3:      btst    #0, Z80_BUSREQ
        bne.s   3b
        rts

| Register and value pairs from %a0 to part 1 of the YM2612, up to a register 0; the
| Z80's bus is held meanwhile, as the console wants.
ym_table:
        bsr.s   z80_bus_take
4:      move.b  (%a0)+, %d1
        beq.s   5f
        move.b  %d1, YM_ADDR
        move.b  (%a0)+, YM_DATA
        bra.s   4b
5:      move.w  #0x0000, Z80_BUSREQ
        rts

vblank:
        addq.l  #1, VBL_COUNT
        rte

ignore:
        rte

fm_note:
        dc.b    0x22, 0x00              | no LFO
        dc.b    0x27, 0x00
        dc.b    0x2B, 0x00              | DAC off
        dc.b    0x28, 0x00              | channel 0 keyed off
        dc.b    0x40, 0x7F, 0x44, 0x7F, 0x48, 0x7F      | operators 1-3 silent
        dc.b    0x3C, 0x01              | operator 4: multiple 1
        dc.b    0x4C, 0x00              | full level
        dc.b    0x5C, 0x1F              | fastest attack
        dc.b    0x6C, 0x00, 0x7C, 0x00  | no decay
        dc.b    0x8C, 0x0F              | sustain at the top, fastest release
        dc.b    0xB0, 0x00              | algorithm 0, no feedback
        dc.b    0xB4, 0xC0              | both sides
        dc.b    0xA4, 0x2C              | block 5, F-number 0x43B = 1083
        dc.b    0xA0, 0x3B
        dc.b    0x28, 0x80              | operator 4 on
        dc.b    0
fm_off:
        dc.b    0x28, 0x00
        dc.b    0

        .even
z80_program:
        .incbin "sound.z80"
z80_program_end:
