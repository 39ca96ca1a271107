| ROVA demo cartridge.
|
| Two scrolling planes (a checker behind, diamonds and red blocks in front), the
| window as a title bar reading "ROVA" over the top 16 lines, seven stars drifting
| across as sprites, and a ball that pad 1 moves about: A moves it faster, and while
| C is held it passes in front of the red blocks instead of behind them.
|
| Sound: every 30 frames a new note of an eight-note tune on FM channel 0 (a two-pair
| algorithm 4 voice) over a PSG bass note, each held for 20 frames; on every other note
| the Z80 (demo.z80.s) plays a kick drum through the YM2612's DAC.

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    PSG, 0xC00011
        .equ    VERSION, 0xA10001
        .equ    PAD1_DATA, 0xA10003
        .equ    PAD1_CTRL, 0xA10009
        .equ    TMSS, 0xA14000
        .equ    Z80_RAM, 0xA00000
        .equ    Z80_BUSREQ, 0xA11100
        .equ    Z80_RESET, 0xA11200
        .equ    YM_ADDR, 0xA04000
        .equ    YM_DATA, 0xA04001
        .equ    DRUM_FLAG, 0x1F00       | in Z80 RAM: set to play the drum

| Work RAM.
        .equ    VBL_COUNT, 0xFF0000     | long: V interrupts taken
        .equ    FRAME, 0xFF0004         | word: frames drawn
        .equ    BALL_X, 0xFF0006        | word: the ball's sprite x word
        .equ    BALL_Y, 0xFF0008        | word: the ball's sprite y word
        .equ    PAD, 0xFF000A           | byte: START A C B RIGHT LEFT DOWN UP, 1 = held
        .equ    DMA_WORD, 0xFF000C      | word: the control word that starts a DMA
        .equ    NOTE_REGS, 0xFF0010     | bytes: the YM2612 writes of the current note

| VRAM layout.
        .equ    PLANE_A, 0xC000
        .equ    WINDOW, 0xA000
        .equ    PLANE_B, 0xE000
        .equ    SPRITES, 0xF000
        .equ    HSCROLL, 0xFC00

| Control-port commands (long) that point the data port at address 0 of VRAM, CRAM
| or VSRAM for writing; a VRAM address a adds ((a & 0x3FFF) << 16) + (a >> 14).
        .equ    VRAM_WRITE, 0x40000000
        .equ    CRAM_WRITE, 0xC0000000
        .equ    VSRAM_WRITE, 0x40000010

| Patterns, uploaded from pattern 1 on; pattern 0 stays blank.
        .equ    PAT_CHECKER, 1
        .equ    PAT_DIAMOND, 2
        .equ    PAT_STAR, 3
        .equ    PAT_BAR, 4
        .equ    PAT_LETTERS, 5          | R O V A
        .equ    PAT_BLOCK, 9
        .equ    PAT_BALL, 10            | 2 x 2 cells, column by column
        .equ    PAT_COUNT, 13

        .equ    BALL_LEFT, 128
        .equ    BALL_RIGHT, 128 + 320 - 16
        .equ    BALL_TOP, 128 + 16      | below the title bar
        .equ    BALL_BOTTOM, 128 + 224 - 16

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
        move.w  #0x2700, %sr
        | Consoles whose version register has a non-zero revision want "SEGA"
        | written before the VDP answers.
        move.b  VERSION, %d0
        andi.b  #0x0F, %d0
        beq.s   no_tmss
        move.l  #0x53454741, TMSS
no_tmss:
        lea     VDP_CTRL, %a6
        lea     VDP_DATA, %a5
        tst.w   (%a6)                   | a status read resets the control latch

        lea     PSG, %a0                | all four PSG channels silent
        move.b  #0x9F, (%a0)
        move.b  #0xBF, (%a0)
        move.b  #0xDF, (%a0)
        move.b  #0xFF, (%a0)

        bsr.w   start_z80
        lea     fm_voice, %a0
        bsr.w   ym_table

        lea     vdp_regs, %a0
set_regs:
        move.w  (%a0)+, %d0
        beq.s   regs_done
        move.w  %d0, (%a6)
        bra.s   set_regs
regs_done:

        moveq   #0, %d0
        lea     0xFF0000, %a0           | the variables
        move.w  #63, %d1
clear_ram:
        move.l  %d0, (%a0)+
        dbra    %d1, clear_ram

        move.l  #VRAM_WRITE, (%a6)      | all 64 KB of VRAM
        move.w  #0x3FFF, %d1
clear_vram:
        move.l  %d0, (%a5)
        dbra    %d1, clear_vram

        move.l  #VSRAM_WRITE, (%a6)     | all 40 scroll words
        move.w  #19, %d1
clear_vsram:
        move.l  %d0, (%a5)
        dbra    %d1, clear_vsram

        lea     patterns, %a0           | patterns by DMA
        move.w  #PAT_COUNT * 16, %d0
        move.l  #VRAM_WRITE + ((PAT_CHECKER * 32) << 16), %d1
        bsr.w   dma_to_vdp

        lea     palette, %a0            | the four palettes by DMA
        move.w  #64, %d0
        move.l  #CRAM_WRITE, %d1
        bsr.w   dma_to_vdp

        bsr.w   fill_plane_b
        bsr.w   fill_plane_a
        bsr.w   fill_window

        move.b  #0x40, PAD1_CTRL        | TH is an output
        move.b  #0x40, PAD1_DATA
        move.w  #BALL_LEFT + 152, BALL_X
        move.w  #BALL_TOP + 80, BALL_Y
        bsr.w   write_scroll
        bsr.w   write_sprites

        move.w  #0x8174, (%a6)          | display on
        move.w  #0x2000, %sr

main_loop:
        bsr.w   wait_vblank
        bsr.w   read_pad
        bsr.w   move_ball
        bsr.w   play_music
        addq.w  #1, FRAME
        bsr.w   write_scroll
        bsr.w   write_sprites
        bra.s   main_loop

| Loads the drum player into the Z80's RAM and starts it (the reset also resets the
| YM2612).
start_z80:
        move.w  #0x0100, Z80_BUSREQ
        move.w  #0x0100, Z80_RESET
1:      btst    #0, Z80_BUSREQ
        bne.s   1b
        lea     z80_program, %a0
        lea     Z80_RAM, %a1
        move.w  #z80_program_end - z80_program - 1, %d0
2:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 2b
        move.b  #0, Z80_RAM + DRUM_FLAG
        move.w  #0x0000, Z80_RESET
        move.w  #0x0000, Z80_BUSREQ
        move.w  #0x0100, Z80_RESET
        rts

z80_bus_take:
        move.w  #0x0100, Z80_BUSREQ
3:      btst    #0, Z80_BUSREQ
        bne.s   3b
        rts

| Register and value pairs from %a0 to part 1 of the YM2612, up to a register 0, with
| the Z80's bus held. The address is left at the DAC register, which is where the Z80
| may be about to write.
ym_table:
        bsr.s   z80_bus_take
4:      move.b  (%a0)+, %d1
        beq.s   5f
        move.b  %d1, YM_ADDR
        move.b  (%a0)+, YM_DATA
        bra.s   4b
5:      move.b  #0x2A, YM_ADDR
        move.w  #0x0000, Z80_BUSREQ
        rts

| Every 30 frames the next note: FM channel 0 and PSG tone 0, and on even notes the
| drum; 20 frames later both notes stop.
play_music:
        moveq   #0, %d0
        move.w  FRAME, %d0
        divu.w  #30, %d0                | quotient: the note, remainder: frames into it
        move.l  %d0, %d1
        swap    %d1
        cmpi.w  #20, %d1
        beq.w   music_stop
        tst.w   %d1
        bne.w   music_done
        andi.w  #7, %d0
        add.w   %d0, %d0
        lea     NOTE_REGS, %a0          | a ym_table in work RAM for this note
        lea     fm_notes, %a1
        move.w  (%a1, %d0.w), %d2
        move.b  #0x28, (%a0)+           | key off, so that the note starts again
        move.b  #0x00, (%a0)+
        move.b  #0xA4, (%a0)+
        move.w  %d2, %d3
        lsr.w   #8, %d3
        move.b  %d3, (%a0)+             | block and F-number high bits
        move.b  #0xA0, (%a0)+
        move.b  %d2, (%a0)+
        move.b  #0x28, (%a0)+
        move.b  #0xF0, (%a0)+           | all four operators on
        clr.b   (%a0)
        lea     NOTE_REGS, %a0
        bsr.w   ym_table
        lea     psg_notes, %a1
        move.w  (%a1, %d0.w), %d2
        move.b  %d2, %d3
        andi.b  #0x0F, %d3
        ori.b   #0x80, %d3
        move.b  %d3, PSG                | tone 0, low four bits
        lsr.w   #4, %d2
        move.b  %d2, PSG                | upper six bits
        move.b  #0x94, PSG              | volume 4
        btst    #1, %d0                 | even notes (the index is doubled)
        bne.w   music_done
        bsr.w   z80_bus_take
        move.b  #1, Z80_RAM + DRUM_FLAG
        move.w  #0x0000, Z80_BUSREQ
music_done:
        rts
music_stop:
        lea     fm_key_off, %a0
        bsr.w   ym_table
        move.b  #0x9F, PSG
        rts

| Waits for the next V interrupt.
wait_vblank:
        move.l  VBL_COUNT, %d0
wait_vblank_loop:
        cmp.l   VBL_COUNT, %d0
        beq.s   wait_vblank_loop
        rts

| DMA from ROM: %a0 the source, %d0 the length in words, %d1 the destination's
| write command. Uses %d2 and %d3.
dma_to_vdp:
        move.l  %a0, %d2
        lsr.l   #1, %d2                 | the source counts words
        move.w  #0x9300, %d3
        move.b  %d0, %d3
        move.w  %d3, (%a6)              | length, low byte
        lsr.w   #8, %d0
        move.w  #0x9400, %d3
        move.b  %d0, %d3
        move.w  %d3, (%a6)              | length, high byte
        move.w  #0x9500, %d3
        move.b  %d2, %d3
        move.w  %d3, (%a6)              | source, low byte
        lsr.l   #8, %d2
        move.w  #0x9600, %d3
        move.b  %d2, %d3
        move.w  %d3, (%a6)              | source, middle byte
        lsr.l   #8, %d2
        move.w  #0x9700, %d3
        move.b  %d2, %d3
        andi.b  #0x3F, %d3              | mode 0: from ROM
        move.w  %d3, (%a6)              | source, high byte
        ori.w   #0x0080, %d1            | the DMA bit of the second word
        swap    %d1
        move.w  %d1, (%a6)
        swap    %d1
        | The word that starts the transfer goes out from work RAM, as the console
        | wants for a DMA from ROM.
        move.w  %d1, DMA_WORD
        move.w  DMA_WORD, (%a6)
        rts

| Plane B, 64 x 32 cells: the checker, mirrored on every other cell.
fill_plane_b:
        move.l  #VRAM_WRITE + ((PLANE_B & 0x3FFF) << 16) + (PLANE_B >> 14), (%a6)
        moveq   #0, %d2                 | row
fill_b_row:
        moveq   #0, %d3                 | column
fill_b_col:
        move.w  %d3, %d0
        eor.w   %d2, %d0
        andi.w  #1, %d0
        lsl.w   #8, %d0
        lsl.w   #3, %d0                 | horizontal flip
        ori.w   #PAT_CHECKER, %d0       | palette 0
        move.w  %d0, (%a5)
        addq.w  #1, %d3
        cmpi.w  #64, %d3
        bne.s   fill_b_col
        addq.w  #1, %d2
        cmpi.w  #32, %d2
        bne.s   fill_b_row
        rts

| Plane A, 64 x 32 cells: diagonal rows of diamonds, and red blocks of high
| priority that cover the ball unless C is held.
fill_plane_a:
        move.l  #VRAM_WRITE + ((PLANE_A & 0x3FFF) << 16) + (PLANE_A >> 14), (%a6)
        moveq   #0, %d2                 | row
fill_a_row:
        moveq   #0, %d3                 | column
fill_a_col:
        moveq   #0, %d0                 | nothing
        move.w  %d3, %d1
        add.w   %d2, %d1
        andi.w  #7, %d1
        bne.s   fill_a_block
        move.w  #0x2000 + PAT_DIAMOND, %d0      | palette 1
        bra.s   fill_a_put
fill_a_block:
        move.w  %d3, %d1
        add.w   %d3, %d1
        add.w   %d3, %d1
        add.w   %d2, %d1
        andi.w  #15, %d1
        cmpi.w  #5, %d1
        bne.s   fill_a_put
        move.w  #0xA000 + PAT_BLOCK, %d0        | high priority, palette 1
fill_a_put:
        move.w  %d0, (%a5)
        addq.w  #1, %d3
        cmpi.w  #64, %d3
        bne.s   fill_a_col
        addq.w  #1, %d2
        cmpi.w  #32, %d2
        bne.s   fill_a_row
        rts

| The window's top two rows (64 cells each in the 40-cell mode): a bar with "ROVA"
| in the middle of the first row.
fill_window:
        move.l  #VRAM_WRITE + ((WINDOW & 0x3FFF) << 16) + (WINDOW >> 14), (%a6)
        moveq   #0, %d3                 | column
fill_window_top:
        move.w  #0x6000 + PAT_BAR, %d0  | palette 3
        cmpi.w  #18, %d3
        blt.s   fill_window_put
        cmpi.w  #22, %d3
        bge.s   fill_window_put
        move.w  %d3, %d0
        addi.w  #0x6000 + PAT_LETTERS - 18, %d0
fill_window_put:
        move.w  %d0, (%a5)
        addq.w  #1, %d3
        cmpi.w  #64, %d3
        bne.s   fill_window_top
        move.w  #63, %d1
fill_window_second:
        move.w  #0x6000 + PAT_BAR, (%a5)
        dbra    %d1, fill_window_second
        rts

| Pad 1 through the 3-button protocol: TH high gives C B RIGHT LEFT DOWN UP, TH low
| gives START A. The buttons land in PAD, 1 = held.
read_pad:
        lea     PAD1_DATA, %a0
        move.b  #0x40, (%a0)
        nop
        nop
        move.b  (%a0), %d0
        andi.b  #0x3F, %d0
        move.b  #0x00, (%a0)
        nop
        nop
        move.b  (%a0), %d1
        andi.b  #0x30, %d1
        lsl.b   #2, %d1
        or.b    %d1, %d0
        not.b   %d0
        move.b  %d0, PAD
        move.b  #0x40, (%a0)
        rts

| The ball follows the directions, 1 pixel a frame or 3 with A, inside the picture
| and below the title bar.
move_ball:
        move.b  PAD, %d2
        moveq   #1, %d1
        btst    #6, %d2
        beq.s   move_ball_x
        moveq   #3, %d1
move_ball_x:
        move.w  BALL_X, %d0
        btst    #2, %d2
        beq.s   move_ball_not_left
        sub.w   %d1, %d0
move_ball_not_left:
        btst    #3, %d2
        beq.s   move_ball_not_right
        add.w   %d1, %d0
move_ball_not_right:
        cmpi.w  #BALL_LEFT, %d0
        bge.s   move_ball_left_ok
        move.w  #BALL_LEFT, %d0
move_ball_left_ok:
        cmpi.w  #BALL_RIGHT, %d0
        ble.s   move_ball_right_ok
        move.w  #BALL_RIGHT, %d0
move_ball_right_ok:
        move.w  %d0, BALL_X

        move.w  BALL_Y, %d0
        btst    #0, %d2
        beq.s   move_ball_not_up
        sub.w   %d1, %d0
move_ball_not_up:
        btst    #1, %d2
        beq.s   move_ball_not_down
        add.w   %d1, %d0
move_ball_not_down:
        cmpi.w  #BALL_TOP, %d0
        bge.s   move_ball_top_ok
        move.w  #BALL_TOP, %d0
move_ball_top_ok:
        cmpi.w  #BALL_BOTTOM, %d0
        ble.s   move_ball_bottom_ok
        move.w  #BALL_BOTTOM, %d0
move_ball_bottom_ok:
        move.w  %d0, BALL_Y
        rts

| Plane A scrolls left one pixel a frame, plane B half as fast and slowly upwards.
write_scroll:
        move.l  #VRAM_WRITE + ((HSCROLL & 0x3FFF) << 16) + (HSCROLL >> 14), (%a6)
        move.w  FRAME, %d0
        neg.w   %d0
        move.w  %d0, (%a5)
        asr.w   #1, %d0
        move.w  %d0, (%a5)
        move.l  #VSRAM_WRITE, (%a6)
        move.w  #0, (%a5)
        move.w  FRAME, %d0
        lsr.w   #2, %d0
        move.w  %d0, (%a5)
        rts

| Sprite 0 is the ball (2 x 2 cells); sprites 1-7 are stars, each crossing the
| screen at its own speed; the link list ends at sprite 7.
write_sprites:
        move.l  #VRAM_WRITE + ((SPRITES & 0x3FFF) << 16) + (SPRITES >> 14), (%a6)
        move.w  BALL_Y, (%a5)
        move.w  #0x0501, (%a5)          | 2 x 2 cells, next sprite 1
        move.w  #0x4000 + PAT_BALL, %d0   | palette 2
        btst    #5, PAD
        beq.s   write_sprites_ball
        ori.w   #0x8000, %d0            | C: high priority
write_sprites_ball:
        move.w  %d0, (%a5)
        move.w  BALL_X, (%a5)

        moveq   #1, %d2                 | star
write_sprites_star:
        move.w  %d2, %d0
        mulu.w  #24, %d0
        addi.w  #BALL_TOP + 8, %d0
        move.w  %d0, (%a5)              | y
        move.w  %d2, %d0
        addq.w  #1, %d0
        cmpi.w  #8, %d0
        bne.s   write_sprites_link
        moveq   #0, %d0                 | the last star ends the list
write_sprites_link:
        move.w  %d0, (%a5)              | 1 x 1 cell and the link
        move.w  #0x4000 + PAT_STAR, (%a5)
        move.w  FRAME, %d0
        mulu.w  %d2, %d0
        move.w  %d2, %d1
        mulu.w  #60, %d1
        add.w   %d1, %d0
        andi.w  #0x1FF, %d0
        move.w  %d0, (%a5)              | x
        addq.w  #1, %d2
        cmpi.w  #8, %d2
        bne.s   write_sprites_star
        rts

vblank:
        addq.l  #1, VBL_COUNT
        rte

| FM channel 0: algorithm 4 (operator 1 into 2, 3 into 4), feedback 3. Operators in
| register order 1, 3, 2, 4.
fm_voice:
        dc.b    0x22, 0x00, 0x27, 0x00, 0x28, 0x00
        dc.b    0x30, 0x01, 0x34, 0x03, 0x38, 0x01, 0x3C, 0x01  | multiples
        dc.b    0x40, 0x28, 0x44, 0x30, 0x48, 0x10, 0x4C, 0x10  | levels: carriers 0x10
        dc.b    0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F  | fastest attacks
        dc.b    0x60, 0x08, 0x64, 0x08, 0x68, 0x06, 0x6C, 0x06  | first decays
        dc.b    0x70, 0x02, 0x74, 0x02, 0x78, 0x02, 0x7C, 0x02  | second decays
        dc.b    0x80, 0x37, 0x84, 0x37, 0x88, 0x37, 0x8C, 0x37  | sustain 3, release 7
        dc.b    0xB0, 0x1C, 0xB4, 0xC0
        dc.b    0
fm_key_off:
        dc.b    0x28, 0x00
        dc.b    0

| The tune: block << 11 | F-number (C4 E4 G4 C5 A4 F4 G4 E4), and the PSG bass under
| it (C3 E3 G3 C3 A2 F3 G3 E3 as dividers of 3579545 / 32).
        .even
fm_notes:
        dc.w    0x2284, 0x232A, 0x23C4, 0x2A84, 0x2439, 0x235A, 0x23C4, 0x232A
psg_notes:
        dc.w    855, 679, 571, 855, 1017, 641, 571, 679

ignore:
        rte

        .even
vdp_regs:
        dc.w    0x8004                  | no H interrupt
        dc.w    0x8134                  | display off, V interrupt and DMA on
        dc.w    0x8200 + (PLANE_A >> 10)
        dc.w    0x8300 + (WINDOW >> 10)
        dc.w    0x8400 + (PLANE_B >> 13)
        dc.w    0x8500 + (SPRITES >> 9)
        dc.w    0x8700                  | background: palette 0, colour 0
        dc.w    0x8A00
        dc.w    0x8B00                  | full-screen scrolling
        dc.w    0x8C81                  | 40 cells wide
        dc.w    0x8D00 + (HSCROLL >> 10)
        dc.w    0x8F02                  | the address steps 2 bytes
        dc.w    0x9001                  | planes of 64 x 32 cells
        dc.w    0x9100                  | window: no columns,
        dc.w    0x9202                  | the top two rows
        dc.w    0

        .even
z80_program:
        .incbin "demo.z80"
z80_program_end:

| Colours are 0000 BBB0 GGG0 RRR0.
        .even
palette:
        | 0: the checker plane and the background
        dc.w    0x0400, 0x0620, 0x0842, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        dc.w    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        | 1: diamonds and blocks: yellow, orange, red, dark red
        dc.w    0x0000, 0x00EE, 0x008E, 0x000E, 0x0006, 0x0000, 0x0000, 0x0000
        dc.w    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        | 2: the ball in greens, the stars in white and pale yellow
        dc.w    0x0000, 0x0EEE, 0x08E8, 0x04C4, 0x0262, 0x08EE, 0x0000, 0x0000
        dc.w    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        | 3: the title bar: grey, white letters, a blue line
        dc.w    0x0000, 0x0444, 0x0EEE, 0x0E80, 0x0000, 0x0000, 0x0000, 0x0000
        dc.w    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000

| Patterns: one long a row of 8 pixels, the leftmost pixel in the top digit.
        .even
patterns:
        | 1: checker
        dc.l    0x11112222
        dc.l    0x11112222
        dc.l    0x11112222
        dc.l    0x11112222
        dc.l    0x22221111
        dc.l    0x22221111
        dc.l    0x22221111
        dc.l    0x22221111
        | 2: diamond
        dc.l    0x00011000
        dc.l    0x00122100
        dc.l    0x01222210
        dc.l    0x12222221
        dc.l    0x12222221
        dc.l    0x01222210
        dc.l    0x00122100
        dc.l    0x00011000
        | 3: star
        dc.l    0x00000000
        dc.l    0x00010000
        dc.l    0x00151000
        dc.l    0x01555100
        dc.l    0x00151000
        dc.l    0x00010000
        dc.l    0x00000000
        dc.l    0x00000000
        | 4: title bar
        dc.l    0x11111111
        dc.l    0x11111111
        dc.l    0x11111111
        dc.l    0x11111111
        dc.l    0x11111111
        dc.l    0x11111111
        dc.l    0x11111111
        dc.l    0x33333333
        | 5: R
        dc.l    0x11111111
        dc.l    0x12222111
        dc.l    0x12111211
        dc.l    0x12222111
        dc.l    0x12121111
        dc.l    0x12112111
        dc.l    0x12111211
        dc.l    0x33333333
        | 6: O
        dc.l    0x11111111
        dc.l    0x11222111
        dc.l    0x12111211
        dc.l    0x12111211
        dc.l    0x12111211
        dc.l    0x12111211
        dc.l    0x11222111
        dc.l    0x33333333
        | 7: V
        dc.l    0x11111111
        dc.l    0x12111211
        dc.l    0x12111211
        dc.l    0x12111211
        dc.l    0x11212111
        dc.l    0x11212111
        dc.l    0x11121111
        dc.l    0x33333333
        | 8: A
        dc.l    0x11111111
        dc.l    0x11121111
        dc.l    0x11212111
        dc.l    0x12111211
        dc.l    0x12222211
        dc.l    0x12111211
        dc.l    0x12111211
        dc.l    0x33333333
        | 9: block
        dc.l    0x44444444
        dc.l    0x43333334
        dc.l    0x43333334
        dc.l    0x43333334
        dc.l    0x43333334
        dc.l    0x43333334
        dc.l    0x43333334
        dc.l    0x44444444
        | 10: ball, top left
        dc.l    0x00000444
        dc.l    0x00044333
        dc.l    0x00433222
        dc.l    0x04322112
        dc.l    0x04321111
        dc.l    0x43221111
        dc.l    0x43222112
        dc.l    0x43222222
        | 11: ball, bottom left
        dc.l    0x43222222
        dc.l    0x43322222
        dc.l    0x43332222
        dc.l    0x04333222
        dc.l    0x04333333
        dc.l    0x00443333
        dc.l    0x00044433
        dc.l    0x00000444
        | 12: ball, top right
        dc.l    0x44400000
        dc.l    0x33344000
        dc.l    0x22333400
        dc.l    0x22233340
        dc.l    0x22223340
        dc.l    0x22222334
        dc.l    0x22222334
        dc.l    0x22222334
        | 13: ball, bottom right
        dc.l    0x22222334
        dc.l    0x22222334
        dc.l    0x22223334
        dc.l    0x22233340
        dc.l    0x33333340
        dc.l    0x33334400
        dc.l    0x33444000
        dc.l    0x44400000
