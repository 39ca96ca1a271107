| Pads test cartridge.
| After every vertical blank it walks the controller ports through the 3-button,
| 6-button and 4-way reads and leaves what it read in work RAM:
|
|   0xFF0000  long  vertical blanks taken
|   0xFF0004  long  rounds of reads finished
|   0xFF0008  port A (pad 1), five bytes:
|               +0 TH high after the first TH pulse     (3-button: C B RIGHT LEFT DOWN UP)
|               +1 TH low                               (3-button: START A 0 0 DOWN UP)
|               +2 TH low after the second pulse        (6-button: START A 0 0 0 0)
|               +3 TH high on the third pulse           (6-button: C B MODE X Y Z)
|               +4 TH low after the third pulse         (6-button: START A 1 1 1 1)
|   0xFF0010  port B (pad 2), the same five bytes
|   0xFF0018  port A with the 4-way adapter on pads 0-3: TH high, TH low for each
|   0xFF0020  port A while port B's latch holds 0x7C: the adapter's id
|
| Port bits are active low. The pulses start over each round because the 6-button pads
| time out long before the next vertical blank.

        .equ    PORT_A_DATA, 0xA10003
        .equ    PORT_B_DATA, 0xA10005
        .equ    PORT_A_CTRL, 0xA10009
        .equ    PORT_B_CTRL, 0xA1000B
        .equ    VBLANKS, 0xFF0000
        .equ    ROUNDS, 0xFF0004
        .equ    PAD_1, 0xFF0008
        .equ    PAD_2, 0xFF0010
        .equ    FOUR_WAY, 0xFF0018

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
        lea     VBLANKS,%a0
        moveq   #15,%d0
clear:
        clr.l   (%a0)+
        dbra    %d0,clear
        move.b  #0x40,PORT_A_CTRL       | TH is an output on both ports
        move.b  #0x40,PORT_B_CTRL
        lea     0xC00004,%a0
        move.w  #0x8004,(%a0)           | mode 1: no H interrupt
        move.w  #0x8164,(%a0)           | mode 2: display, V interrupt
        move.w  #0x2000,%sr
loop:
        stop    #0x2000
        lea     PORT_A_DATA,%a0
        lea     PAD_1,%a1
        bsr.s   six_button
        lea     PORT_B_DATA,%a0
        lea     PAD_2,%a1
        bsr.s   six_button
        bsr.s   four_way
        addq.l  #1,ROUNDS
        bra.s   loop

| One round of 6-button reads on the port at %a0, five bytes to %a1. The first read
| lets a port whose pulse count has timed out start again from no pulses.
six_button:
        move.b  (%a0),%d0
        move.b  #0x00,(%a0)
        move.b  #0x40,(%a0)             | pulse 1
        move.b  (%a0),(%a1)+
        move.b  #0x00,(%a0)
        move.b  (%a0),(%a1)+
        move.b  #0x40,(%a0)             | pulse 2
        move.b  #0x00,(%a0)
        move.b  (%a0),(%a1)+
        move.b  #0x40,(%a0)             | pulse 3
        move.b  (%a0),(%a1)+
        move.b  #0x00,(%a0)
        move.b  (%a0),(%a1)+
        move.b  #0x40,(%a0)             | pulse 4: back to 3-button bytes
        rts

| Port A through the 4-way adapter: port B data 0x0C, 0x1C, 0x2C, 0x3C picks pads 0-3.
four_way:
        lea     PORT_A_DATA,%a0
        lea     FOUR_WAY,%a1
        moveq   #0x0C,%d1
        moveq   #3,%d2
pick:
        move.b  %d1,PORT_B_DATA
        move.b  #0x40,(%a0)
        move.b  (%a0),(%a1)+
        move.b  #0x00,(%a0)
        move.b  (%a0),(%a1)+
        add.b   #0x10,%d1
        dbra    %d2,pick
        move.b  #0x7C,PORT_B_DATA
        move.b  (%a0),(%a1)+
        move.b  #0x0C,PORT_B_DATA       | pad 0 again for the next round
        rts

vblank:
        addq.l  #1,VBLANKS
        rte

ignore:
        rte
