; The Z80 half of the sound cartridge: once the 68000 sets the byte at 0x1F00, it turns
; the YM2612's DAC on and, paced by timer A (polling the status), raises the DAC value by
; 0x10 seven times from the centre, one step per overflow; one period later it goes back
; to the centre and turns the DAC and the timer off.
        .org    0
start:
        di
        ld      sp, 0x2000
wait_go:
        ld      a, (0x1F00)
        or      a
        jr      z, wait_go

        ld      a, 0x2B                 ; DAC on
        ld      (0x4000), a
        ld      a, 0x80
        ld      (0x4001), a
        ld      a, 0x2A                 ; at the centre
        ld      (0x4000), a
        ld      a, 0x80
        ld      (0x4001), a
        ld      a, 0x27                 ; timer A (value 0) runs and flags
        ld      (0x4000), a
        ld      a, 0x15
        ld      (0x4001), a

        ld      c, 0x80
        ld      b, 7
step:
        call    wait_timer
        ld      a, c
        add     a, 0x10
        ld      c, a
        ld      a, 0x2A
        ld      (0x4000), a
        ld      a, c
        ld      (0x4001), a
        djnz    step

        call    wait_timer
        ld      a, 0x2A                 ; back to the centre
        ld      (0x4000), a
        ld      a, 0x80
        ld      (0x4001), a
        ld      a, 0x2B                 ; DAC off
        ld      (0x4000), a
        xor     a
        ld      (0x4001), a
        ld      a, 0x27                 ; timers stopped
        ld      (0x4000), a
        xor     a
        ld      (0x4001), a
        ld      a, 1
        ld      (0x1F01), a             ; done
idle:
        jr      idle

; Waits for timer A's flag in the status, then clears it (the timer runs on).
wait_timer:
        ld      a, (0x4000)
        and     1
        jr      z, wait_timer
        ld      a, 0x27
        ld      (0x4000), a
        ld      a, 0x15
        ld      (0x4001), a
        ret
