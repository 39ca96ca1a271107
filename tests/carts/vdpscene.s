| A screen built the way programs made with the usual C development kit build theirs:
| registers set two at a time with long writes, the palettes and the name-table rows
| moved by DMA from ROM and work RAM with the command written as one long, patterns
| made by a VRAM fill and a VRAM copy while the 68000 polls the DMA-busy bit, text rows
| in all four palettes on plane A, plane B and the window with both priorities, and
| sprites partly past the left and right edges, in H40 and from frame 20 on in H32.
| Leaves in work RAM:
|
|   0xFF0000  long  "DONE" once the screen is built
|   0xFF0004  word  status read after the palette DMA
|   0xFF0008  long  long read of the status port right after that
|   0xFF000C  word  status read after the data write that starts the fill
|   0xFF000E  word  status read once the fill's busy bit has dropped
|   0xFF0010  long  passes of the status poll while the fill was busy
|   0xFF0014  word  status read after the control write that starts the copy
|   0xFF0016  word  status read once the copy's busy bit has dropped
|   0xFF0018  long  passes of the status poll while the copy was busy
|   0xFF001C  long  frames counted by the V interrupt
|
| The picture (cells of 8 x 8; the text glyph is pattern 1, colour 15 with its right
| column and bottom row clear; patterns 3-6 are solid colour 15 from the fill; pattern
| 2 is the glyph again, from the copy):
|   plane A rows 2, 4, 6, 8, columns 2-9: the glyph in palettes 0, 1, 2, 3, low
|   plane A row 10, columns 6-13: palette 0, low; under plane B's row 10
|   plane A row 14, columns 2-9: pattern 2 in palette 1
|   plane A rows 24-27, columns 20-27: palette 3 (the window covers these lines)
|   plane B row 10, columns 2-9: palette 2, high; row 12, columns 2-9: palette 3, high
|   window from row 24 down: row 24 columns 2-9 palette 1 low, row 26 palette 2 high
|   sprite 0: 4 x 1 cells of pattern 3 in palette 2 at x 312, line 100
|   sprite 1: 2 x 1 cells in palette 3 at x -12, line 120

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    SIGNATURE, 0xFF0000
        .equ    ST_DMA, 0xFF0004
        .equ    ST_DMA_LONG, 0xFF0008
        .equ    ST_FILL, 0xFF000C
        .equ    ST_FILL_DONE, 0xFF000E
        .equ    FILL_POLLS, 0xFF0010
        .equ    ST_COPY, 0xFF0014
        .equ    ST_COPY_DONE, 0xFF0016
        .equ    COPY_POLLS, 0xFF0018
        .equ    VBLANKS, 0xFF001C
        .equ    BUFFER, 0xFF0100

        .equ    PLANE_A, 0xC000
        .equ    WINDOW, 0xB000
        .equ    PLANE_B, 0xE000
        .equ    SPRITES, 0xF800

| The control long of a write to VRAM at `addr`, with the DMA bit when `dma` is 0x80.
        .macro  vram_cmd addr, dma
        .long   ((0x4000 + ((\addr) & 0x3FFF)) << 16) + ((\addr) >> 14) + (\dma)
        .endm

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
        moveq   #15,%d0
1:      clr.l   (%a0)+
        dbra    %d0,1b

        lea     VDP_CTRL,%a0
        lea     VDP_DATA,%a1
        lea     registers,%a2
        moveq   #REGISTER_PAIRS-1,%d0
2:      move.l  (%a2)+,(%a0)
        dbra    %d0,2b

        | Palettes: 64 words from ROM into CRAM.
        move.l  #palettes,%d0
        moveq   #64,%d1
        move.l  #0xC0000080,%d2
        bsr     dma_to_vdp
        move.w  (%a0),ST_DMA
        move.l  (%a0),ST_DMA_LONG

        | The glyph: 16 words through work RAM into pattern 1.
        lea     glyph,%a2
        lea     BUFFER,%a3
        moveq   #7,%d0
3:      move.l  (%a2)+,(%a3)+
        dbra    %d0,3b
        move.l  #BUFFER,%d0
        moveq   #16,%d1
        move.l  cmd_pattern1,%d2
        bsr     dma_to_vdp

        | Patterns 3-6: a fill of 128 bytes of 0xFF from 0x0060.
        move.l  #0x8F019380,(%a0)       | increment 1, length 128
        move.l  #0x94009780,(%a0)       | fill
        move.l  cmd_fill,(%a0)
        move.w  #0xFFFF,(%a1)
        move.w  (%a0),ST_FILL
        moveq   #0,%d3
4:      addq.l  #1,%d3
        move.w  (%a0),%d0
        btst    #1,%d0
        bne.s   4b
        move.w  %d0,ST_FILL_DONE
        move.l  %d3,FILL_POLLS

        | Pattern 2: a copy of pattern 1's 32 bytes.
        move.l  #0x93209400,(%a0)       | length 32
        move.l  #0x95209600,(%a0)       | source 0x0020
        move.w  #0x97C0,(%a0)           | copy
        move.l  #0x004000C0,(%a0)       | to 0x0040
        move.w  (%a0),ST_COPY
        moveq   #0,%d3
5:      addq.l  #1,%d3
        move.w  (%a0),%d0
        btst    #1,%d0
        bne.s   5b
        move.w  %d0,ST_COPY_DONE
        move.l  %d3,COPY_POLLS
        move.w  #0x8F02,(%a0)

        | Text rows: each built in work RAM and moved by one DMA.
        lea     rows,%a4
6:      move.l  (%a4)+,%d2              | the control long of the row
        beq.s   8f
        move.w  (%a4)+,%d4              | the entry
        move.w  (%a4)+,%d1              | cells
        lea     BUFFER,%a3
        move.w  %d1,%d0
        subq.w  #1,%d0
7:      move.w  %d4,(%a3)+
        dbra    %d0,7b
        move.l  #BUFFER,%d0
        bsr     dma_to_vdp
        bra.s   6b

        | The sprite table, through work RAM.
8:      lea     sprites,%a2
        lea     BUFFER,%a3
        moveq   #3,%d0
9:      move.l  (%a2)+,(%a3)+
        dbra    %d0,9b
        move.l  #BUFFER,%d0
        moveq   #8,%d1
        move.l  cmd_sprites,%d2
        bsr     dma_to_vdp

        move.l  #0x444F4E45,SIGNATURE   | "DONE"
        move.w  #0x2000,%sr

        | From frame 20 on the picture is 32 cells wide, with sprite 0 at x 250, its
        | last three cells past the right edge.
11:     cmp.l   #20,VBLANKS
        blo.s   11b
        move.w  #0x8C00,(%a0)
        move.l  cmd_sprite0_x,(%a0)
        move.w  #128+250,(%a1)
10:     bra.s   10b

| DMA of %d1 words from 68000 address %d0 to the VDP, started by the control long %d2.
dma_to_vdp:
        lsr.l   #1,%d0
        move.w  #0x9300,%d5
        move.b  %d1,%d5
        move.w  %d5,(%a0)
        move.w  #0x9400,%d5
        lsr.w   #8,%d1
        move.b  %d1,%d5
        move.w  %d5,(%a0)
        move.w  #0x9500,%d5
        move.b  %d0,%d5
        move.w  %d5,(%a0)
        lsr.l   #8,%d0
        move.w  #0x9600,%d5
        move.b  %d0,%d5
        move.w  %d5,(%a0)
        lsr.l   #8,%d0
        move.w  #0x9700,%d5
        move.b  %d0,%d5
        and.b   #0x7F,%d5
        move.w  %d5,(%a0)
        move.l  %d2,(%a0)
        rts

vblank:
        addq.l  #1,VBLANKS
        rte

ignore:
        rte

        .balign 4
registers:
        | Mode 5, display, V interrupt and DMA on, H40, plane A 0xC000, window 0xB000,
        | plane B 0xE000, sprites 0xF800, hscroll 0xFC00, 64 x 32 planes, the window
        | from cell row 24 down.
        dc.w    0x8004, 0x8174, 0x8230, 0x832C, 0x8407, 0x857C, 0x8700, 0x8A00
        dc.w    0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9298, 0x8F02
        .equ    REGISTER_PAIRS, (. - registers) / 4

palettes:
        | Colour 15 of palettes 0-3: white, red, green, blue; the rest black.
        dc.w    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0EEE
        dc.w    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x000E
        dc.w    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00E0
        dc.w    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E00

glyph:
        .rept   7
        dc.l    0xFFFFFFF0
        .endr
        dc.l    0

cmd_pattern1:
        vram_cmd 0x0020, 0x80
cmd_fill:
        vram_cmd 0x0060, 0x80
cmd_sprites:
        vram_cmd SPRITES, 0x80
cmd_sprite0_x:
        vram_cmd SPRITES + 6, 0

| Rows: the control long of the DMA (VRAM address of the first cell), the entry, the
| number of cells; a zero long ends the list.
rows:
        vram_cmd PLANE_A + 2 * (2 * 64 + 2), 0x80
        dc.w    0x0001, 8
        vram_cmd PLANE_A + 2 * (4 * 64 + 2), 0x80
        dc.w    0x2001, 8
        vram_cmd PLANE_A + 2 * (6 * 64 + 2), 0x80
        dc.w    0x4001, 8
        vram_cmd PLANE_A + 2 * (8 * 64 + 2), 0x80
        dc.w    0x6001, 8
        vram_cmd PLANE_A + 2 * (10 * 64 + 6), 0x80
        dc.w    0x0001, 8
        vram_cmd PLANE_A + 2 * (14 * 64 + 2), 0x80
        dc.w    0x2002, 8
        vram_cmd PLANE_A + 2 * (24 * 64 + 20), 0x80
        dc.w    0x6001, 8
        vram_cmd PLANE_A + 2 * (25 * 64 + 20), 0x80
        dc.w    0x6001, 8
        vram_cmd PLANE_A + 2 * (26 * 64 + 20), 0x80
        dc.w    0x6001, 8
        vram_cmd PLANE_A + 2 * (27 * 64 + 20), 0x80
        dc.w    0x6001, 8
        vram_cmd PLANE_B + 2 * (10 * 64 + 2), 0x80
        dc.w    0xC001, 8
        vram_cmd PLANE_B + 2 * (12 * 64 + 2), 0x80
        dc.w    0xE001, 8
        vram_cmd WINDOW + 2 * (24 * 64 + 2), 0x80
        dc.w    0x2001, 8
        vram_cmd WINDOW + 2 * (26 * 64 + 2), 0x80
        dc.w    0xC001, 8
        dc.l    0

sprites:
        | y, size and link, attribute, x
        dc.w    128 + 100, 0x0C01, 0x4003, 128 + 312
        dc.w    128 + 120, 0x0400, 0x6003, 128 - 12
