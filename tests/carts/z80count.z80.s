; The Z80 half of the z80count cartridge: counts vertical-blank interrupts in IM 1 into
; the word at 0x1000 and copies the cartridge byte at 0x018123, read through the bank
; window, to 0x1002.
        .org    0
start:
        di
        ld      sp, 0x2000
        im      1
        ; Nine writes of bit 0 load bank bits 15-23, bit 15 first: 1, 1, then seven 0s
        ; select 0x018000.
        ld      hl, 0x6000
        ld      (hl), 1
        ld      (hl), 1
        xor     a
        ld      b, 7
bank:
        ld      (hl), a
        djnz    bank
        ld      a, (0x8123)
        ld      (0x1002), a
        ei
idle:
        jr      idle

        .org    0x38
vblank:
        push    af
        push    hl
        ld      hl, (0x1000)
        inc     hl
        ld      (0x1000), hl
        pop     hl
        pop     af
        ei
        reti
