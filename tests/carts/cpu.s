| CPU test cartridge.
| Runs a chain of self-checks over every 68000 instruction family, from ROM through the
| block cache, and leaves the outcome in work RAM:
|
|   0xFF0000  long  "PASS" when every check held, "FAIL" at the first that did not
|   0xFF0004  word  number of the first failed check (0 while none failed)
|   0xFF0006  word  checks passed
|   0xFF0008  long  address of the failed check's name (a NUL-terminated text in ROM)
|   0xFF000C  word  number of checks in the program (written at the end)
|   0xFF0010  long  vertical blanks taken
|
| Exceptions the checks raise on purpose (TRAP, CHK, TRAPV, divide by zero, privilege
| violation, line A, line F) are counted by their handlers; any other exception fails
| with check number 0xFFFF. The program avoids what this machine does differently
| from the 68000 on purpose (ILLEGAL, MOVE to CCR from memory, LINK and UNLK on A7, TAS
| on memory), and its privilege handler does not rely on the address stacked.
|
| Registers: D7 and A5 carry a failure to `fail`; D6 is scratch for the checks.

        .equ    SIGNATURE, 0xFF0000
        .equ    FAIL_CODE, 0xFF0004
        .equ    PASSED, 0xFF0006
        .equ    FAIL_NAME, 0xFF0008
        .equ    TOTAL, 0xFF000C
        .equ    VBLANKS, 0xFF0010
        .equ    VFLAG, 0xFF0014
        .equ    VINT_SR, 0xFF0016
        .equ    TRAPS, 0xFF0018
        .equ    CHKS, 0xFF001A
        .equ    TRAPVS, 0xFF001C
        .equ    ZERO_DIVIDES, 0xFF001E
        .equ    PRIVILEGE, 0xFF0020
        .equ    LINE_A, 0xFF0022
        .equ    LINE_F, 0xFF0024
        .equ    BUF, 0xFF0100           | scratch buffer, 256 bytes
        .equ    RAM_CODE, 0xFF2000      | a routine copied into work RAM
        .equ    USER_STACK, 0xFF4000
        .equ    VDP_CTRL, 0xC00004

        .set    check_no, 0

| Ends the check: fails unless Z is set (the comparison before it found equality).
.macro  ENSURE_EQ name
        .set    check_no, check_no + 1
        beq.s   2f
        move.w  #check_no, %d7
        lea     1f(%pc), %a5
        jmp     fail
1:      .asciz  "\name"
        .even
2:      addq.w  #1, PASSED
.endm

.macro  EXPECT_L value, reg, name
        cmp.l   #\value, \reg
        ENSURE_EQ "\name"
.endm

.macro  EXPECT_W value, reg, name
        cmp.w   #\value, \reg
        ENSURE_EQ "\name"
.endm

.macro  EXPECT_B value, reg, name
        cmp.b   #\value, \reg
        ENSURE_EQ "\name"
.endm

| The condition codes (X N Z V C) as the instruction before left them.
.macro  EXPECT_CCR value, name
        move.w  %sr, %d6
        andi.w  #0x1F, %d6
        cmp.w   #\value, %d6
        ENSURE_EQ "\name"
.endm

| Only the condition codes in `mask`.
.macro  EXPECT_CCR_MASK mask, value, name
        move.w  %sr, %d6
        andi.w  #\mask, %d6
        cmp.w   #\value, %d6
        ENSURE_EQ "\name"
.endm

| The branch `br` with the condition codes `ccr` must be taken, or not.
.macro  TAKEN   ccr, br, name
        .set    check_no, check_no + 1
        move    #\ccr, %ccr
        \br     2f
        move.w  #check_no, %d7
        lea     1f(%pc), %a5
        jmp     fail
1:      .asciz  "\name"
        .even
2:      addq.w  #1, PASSED
.endm

.macro  NOT_TAKEN ccr, br, name
        .set    check_no, check_no + 1
        move    #\ccr, %ccr
        \br     3f
        bra.s   2f
3:      move.w  #check_no, %d7
        lea     1f(%pc), %a5
        jmp     fail
1:      .asciz  "\name"
        .even
2:      addq.w  #1, PASSED
.endm

        .org    0
        dc.l    0x00FFFE00              | initial supervisor stack
        dc.l    start                   | initial pc
        .rept   3
        dc.l    unexpected              | 2-4: bus, address error, illegal
        .endr
        dc.l    zero_divide             | 5
        dc.l    chk_trap                | 6
        dc.l    trapv_trap              | 7
        dc.l    privilege               | 8
        dc.l    unexpected              | 9: trace
        dc.l    line_a                  | 10
        dc.l    line_f                  | 11
        .rept   18
        dc.l    unexpected              | 12-29
        .endr
        dc.l    vblank                  | 30: level 6 autovector
        dc.l    unexpected              | 31
        dc.l    trap_0                  | 32: TRAP #0
        dc.l    trap_1                  | 33: TRAP #1
        .rept   30
        dc.l    unexpected              | 34-63
        .endr

        .org    0x200
start:
        move.w  #0x2700, %sr
        lea     SIGNATURE, %a0
        move.w  #0x3F, %d0
clear:
        clr.l   (%a0)+
        dbra    %d0, clear

| ---- moves, addresses, tests -----------------------------------------------------
        moveq   #-1, %d0
        EXPECT_CCR 0x08, "MOVEQ #-1 sets N only"
        EXPECT_L 0xFFFFFFFF, %d0, "MOVEQ #-1"
        move.l  #0x12345678, %d1
        move.w  %d1, %d0
        EXPECT_L 0xFFFF5678, %d0, "MOVE.W keeps the upper word"
        move.b  #0x80, %d0
        EXPECT_CCR 0x08, "MOVE.B #0x80 sets N"
        EXPECT_L 0xFFFF5680, %d0, "MOVE.B keeps the upper bytes"
        movea.w #0x8000, %a0
        cmpa.l  #0xFFFF8000, %a0
        ENSURE_EQ "MOVEA.W sign-extends"
        lea     BUF, %a0
        move.l  #0x11223344, (%a0)+
        cmpa.l  #BUF+4, %a0
        ENSURE_EQ "(An)+ steps a long by 4"
        move.w  -(%a0), %d0
        EXPECT_W 0x3344, %d0, "-(An) reads the low word"
        move.l  %sp, %a1
        move.b  #0x55, -(%sp)
        move.l  %a1, %d0
        sub.l   %sp, %d0
        EXPECT_L 2, %d0, "a byte on A7 steps by 2"
        addq.l  #2, %sp
        lea     BUF, %a0
        move.l  #0xA1B2C3D4, 8(%a0)
        moveq   #4, %d1
        move.l  4(%a0,%d1.w), %d0
        EXPECT_L 0xA1B2C3D4, %d0, "d8(An,Xn)"
        bra.s   1f
near_table:
        .word   0xBEEF, 0xF00D
1:      move.w  near_table(%pc), %d0
        EXPECT_W 0xBEEF, %d0, "d16(PC)"
        moveq   #2, %d1
        move.w  near_table(%pc,%d1.w), %d0
        EXPECT_W 0xF00D, %d0, "d8(PC,Xn)"
        moveq   #-1, %d0
        clr.w   %d0
        EXPECT_CCR 0x04, "CLR sets Z"
        EXPECT_L 0xFFFF0000, %d0, "CLR.W clears the low word"
        tst.l   %d0
        EXPECT_CCR 0x08, "TST.L negative"
        pea     0x1234.w
        move.l  (%sp)+, %d0
        EXPECT_L 0x1234, %d0, "PEA pushes the address"
        moveq   #0, %d0
        move.b  #0x80, %d0
        ext.w   %d0
        EXPECT_L 0x0000FF80, %d0, "EXT.W"
        ext.l   %d0
        EXPECT_L 0xFFFFFF80, %d0, "EXT.L"
        swap    %d0
        EXPECT_L 0xFF80FFFF, %d0, "SWAP"
        moveq   #0, %d0
        tas     %d0
        EXPECT_CCR 0x04, "TAS of zero sets Z"
        EXPECT_L 0x80, %d0, "TAS sets bit 7"
        move.l  #0x11111111, %d0
        move.l  #0x22222222, %a1
        exg     %d0, %a1
        EXPECT_L 0x22222222, %d0, "EXG Dx,Ay"
        move.l  %a1, %d0
        EXPECT_L 0x11111111, %d0, "EXG Dx,Ay the other way"
        nop

| ---- immediates, CCR and SR -------------------------------------------------------
        move    #0, %ccr
        moveq   #0x0F, %d0
        ori.b   #0xF0, %d0
        EXPECT_CCR 0x08, "ORI.B flags"
        EXPECT_L 0xFF, %d0, "ORI.B"
        andi.w  #0x0F0F, %d0
        EXPECT_L 0x0F, %d0, "ANDI.W"
        eori.l  #0xFFFFFFFF, %d0
        EXPECT_L 0xFFFFFFF0, %d0, "EORI.L"
        addi.w  #0x10, %d0
        EXPECT_CCR 0x15, "ADDI.W carries to zero"
        EXPECT_L 0xFFFF0000, %d0, "ADDI.W"
        subi.b  #1, %d0
        EXPECT_CCR 0x19, "SUBI.B borrows"
        cmpi.l  #0xFFFF00FF, %d0
        ENSURE_EQ "SUBI.B keeps the upper bytes"
        move    #0, %ccr
        ori.b   #0x1F, %ccr
        EXPECT_CCR 0x1F, "ORI to CCR"
        move    #0x1F, %ccr
        andi.b  #0x04, %ccr
        EXPECT_CCR 0x04, "ANDI to CCR"
        move    #0x04, %ccr
        eori.b  #0x05, %ccr
        EXPECT_CCR 0x01, "EORI to CCR"
        move.w  #0x0013, %d0
        move    %d0, %ccr
        EXPECT_CCR 0x13, "MOVE to CCR"
        move    #0x13, %ccr
        andi.w  #0xF8FF, %sr
        move.w  %sr, %d0
        EXPECT_W 0x2013, %d0, "ANDI to SR clears the mask"
        move    #0x13, %ccr
        ori.w   #0x0700, %sr
        eori.w  #0x0001, %sr
        move.w  %sr, %d0
        EXPECT_W 0x2712, %d0, "ORI and EORI to SR"
        move.w  #0x2700, %sr

| ---- bit operations and MOVEP ------------------------------------------------------
        move    #0, %ccr
        moveq   #0, %d0
        bset    #9, %d0
        EXPECT_CCR 0x04, "BSET of a clear bit sets Z"
        EXPECT_L 0x200, %d0, "BSET #9,Dn"
        btst    #9, %d0
        EXPECT_CCR 0x00, "BTST of a set bit clears Z"
        bchg    #9, %d0
        EXPECT_L 0, %d0, "BCHG"
        moveq   #-1, %d0
        moveq   #31, %d1
        bclr    %d1, %d0
        EXPECT_L 0x7FFFFFFF, %d0, "BCLR Dn,Dn"
        lea     BUF, %a0
        clr.b   (%a0)
        bset    #9, (%a0)
        moveq   #3, %d1
        bset    %d1, (%a0)
        move.b  (%a0), %d0
        EXPECT_B 0x0A, %d0, "BSET on memory takes the bit number modulo 8"
        move.l  #0x11223344, %d0
        movep.l %d0, 0(%a0)
        move.b  2(%a0), %d1
        EXPECT_B 0x22, %d1, "MOVEP.L writes every other byte"
        moveq   #0, %d2
        movep.w 4(%a0), %d2
        EXPECT_L 0x3344, %d2, "MOVEP.W reads every other byte"

| ---- single-operand arithmetic ------------------------------------------------------
        moveq   #1, %d0
        neg.l   %d0
        EXPECT_CCR 0x19, "NEG of 1"
        EXPECT_L 0xFFFFFFFF, %d0, "NEG.L"
        move    #0x14, %ccr
        moveq   #0, %d0
        negx.b  %d0
        EXPECT_CCR 0x19, "NEGX.B of 0 with X"
        EXPECT_L 0xFF, %d0, "NEGX.B"
        move.w  #0x5555, %d0
        not.w   %d0
        EXPECT_W 0xAAAA, %d0, "NOT.W"
        moveq   #1, %d0
        move    #0x04, %ccr
        nbcd    %d0
        EXPECT_CCR_MASK 0x15, 0x11, "NBCD of 1 borrows and clears Z"
        EXPECT_B 0x99, %d0, "NBCD of 1"

| ---- subroutines, jumps, RTR ---------------------------------------------------------
        bra.s   1f
near_add:
        add.l   %d1, %d0
        rts
1:      moveq   #3, %d0
        moveq   #4, %d1
        bsr.s   near_add
        EXPECT_L 7, %d0, "BSR.B and RTS"
        bsr.w   add_d1
        EXPECT_L 11, %d0, "BSR.W"
        jsr     add_d1
        EXPECT_L 15, %d0, "JSR abs"
        lea     add_d1(%pc), %a0
        jsr     (%a0)
        EXPECT_L 19, %d0, "JSR (An)"
        lea     jump_back(%pc), %a0
        jmp     (%a0)
        moveq   #0, %d0                 | jumped over
jump_back:
        EXPECT_L 19, %d0, "JMP (An)"
        pea     rtr_back(%pc)
        move.w  #0x0015, -(%sp)
        rtr
        moveq   #0, %d0                 | skipped by RTR
rtr_back:
        EXPECT_CCR 0x15, "RTR loads the CCR"
        EXPECT_L 19, %d0, "RTR returns to the stacked address"

| ---- MOVEM, LINK, UNLK ---------------------------------------------------------------
        moveq   #1, %d0
        moveq   #2, %d1
        moveq   #3, %d2
        lea     0x44.w, %a0
        move.l  %sp, %d5
        movem.l %d0-%d2/%a0, -(%sp)
        move.l  %d5, %d3
        sub.l   %sp, %d3
        EXPECT_L 16, %d3, "MOVEM.L to -(A7) moves A7 by 16"
        move.l  (%sp), %d3
        EXPECT_L 1, %d3, "MOVEM.L puts D0 lowest"
        move.l  12(%sp), %d3
        EXPECT_L 0x44, %d3, "MOVEM.L puts A0 highest"
        moveq   #0, %d0
        moveq   #0, %d1
        moveq   #0, %d2
        suba.l  %a0, %a0
        movem.l (%sp)+, %d0-%d2/%a0
        cmp.l   %sp, %d5
        ENSURE_EQ "MOVEM.L (A7)+ restores A7"
        add.l   %d1, %d0
        add.l   %d2, %d0
        add.l   %a0, %d0
        EXPECT_L 0x4A, %d0, "MOVEM.L reloads every register"
        lea     BUF, %a0
        move.w  #0x8000, (%a0)
        movem.w (%a0)+, %d4
        EXPECT_L 0xFFFF8000, %d4, "MOVEM.W sign-extends into Dn"
        cmpa.l  #BUF+2, %a0
        ENSURE_EQ "MOVEM.W (An)+ steps An"
        move.l  #0x600D600D, %a6
        move.l  %sp, %d5
        link    %a6, #-8
        move.l  %d5, %d3
        sub.l   %sp, %d3
        EXPECT_L 12, %d3, "LINK #-8 moves A7 down by 12"
        move.l  (%a6), %d3
        EXPECT_L 0x600D600D, %d3, "LINK stacks the old frame pointer"
        move.l  #0x12345678, -4(%a6)
        move.l  -4(%a6), %d3
        EXPECT_L 0x12345678, %d3, "a local under the frame"
        unlk    %a6
        cmp.l   %sp, %d5
        ENSURE_EQ "UNLK restores A7"
        move.l  %a6, %d3
        EXPECT_L 0x600D600D, %d3, "UNLK restores the frame pointer"

| ---- TRAP, CHK, TRAPV, RESET ----------------------------------------------------------
        moveq   #0, %d0
        trap    #0
        EXPECT_L 42, %d0, "TRAP #0 runs its handler"
        move.w  TRAPS, %d0
        EXPECT_W 1, %d0, "TRAP #0 is counted"
        moveq   #5, %d0
        moveq   #10, %d1
        chk     %d1, %d0
        move.w  CHKS, %d2
        EXPECT_W 0, %d2, "CHK within bounds"
        moveq   #11, %d0
        chk     %d1, %d0
        move.w  CHKS, %d2
        EXPECT_W 1, %d2, "CHK above the bound traps"
        moveq   #-1, %d0
        chk     %d1, %d0
        move.w  CHKS, %d2
        EXPECT_W 2, %d2, "CHK below zero traps"
        move    #0, %ccr
        trapv
        move    #0x02, %ccr
        trapv
        move.w  TRAPVS, %d2
        EXPECT_W 1, %d2, "TRAPV traps only with V"
        reset

| ---- line 5: quick arithmetic, Scc, DBcc ----------------------------------------------
        moveq   #0, %d0
        addq.b  #8, %d0
        subq.l  #1, %d0
        EXPECT_CCR 0x00, "SUBQ.L flags"
        EXPECT_L 7, %d0, "ADDQ #8 and SUBQ #1"
        moveq   #0, %d0
        subq.w  #1, %d0
        EXPECT_CCR 0x19, "SUBQ.W borrows"
        EXPECT_L 0xFFFF, %d0, "SUBQ.W"
        move.l  #0xFFFF, %a0
        addq.w  #1, %a0
        cmpa.l  #0x10000, %a0
        ENSURE_EQ "ADDQ.W to An works on 32 bits"
        lea     BUF, %a0
        move.l  #0x7FFFFFFF, (%a0)
        addq.l  #1, (%a0)
        EXPECT_CCR 0x0A, "ADDQ.L to memory overflows"
        move.l  (%a0), %d0
        EXPECT_L 0x80000000, %d0, "ADDQ.L to memory"
        moveq   #0, %d0
        move    #0x04, %ccr
        seq     %d0
        EXPECT_L 0xFF, %d0, "SEQ with Z"
        move    #0x04, %ccr
        sne     (%a0)
        move.b  (%a0), %d0
        EXPECT_B 0, %d0, "SNE to memory"
        moveq   #0, %d0
        moveq   #9, %d1
count:
        addq.w  #1, %d0
        dbf     %d1, count
        EXPECT_L 10, %d0, "DBF runs the loop count + 1 times"
        EXPECT_L 0xFFFF, %d1, "DBF leaves the counter at -1"
        lea     text_a(%pc), %a0
        moveq   #-1, %d0
        moveq   #20, %d1
find:
        addq.l  #1, %d0
        cmpi.b  #0x20, (%a0)+
        dbeq    %d1, find
        EXPECT_L 4, %d0, "DBEQ stops at the condition"

| ---- line 6: every condition -----------------------------------------------------------
        TAKEN       0x00, bra.s, "BRA"
        TAKEN       0x00, bhi.s, "BHI"
        NOT_TAKEN   0x04, bhi.s, "BHI with Z"
        TAKEN       0x01, bls.s, "BLS with C"
        NOT_TAKEN   0x00, bls.s, "BLS"
        TAKEN       0x00, bcc.s, "BCC"
        TAKEN       0x01, bcs.s, "BCS"
        TAKEN       0x00, bne.s, "BNE"
        NOT_TAKEN   0x04, bne.s, "BNE with Z"
        TAKEN       0x04, beq.s, "BEQ"
        TAKEN       0x00, bvc.s, "BVC"
        TAKEN       0x02, bvs.s, "BVS"
        TAKEN       0x00, bpl.s, "BPL"
        TAKEN       0x08, bmi.s, "BMI"
        TAKEN       0x0A, bge.s, "BGE with N and V"
        NOT_TAKEN   0x08, bge.s, "BGE with N only"
        TAKEN       0x02, blt.s, "BLT with V only"
        TAKEN       0x00, bgt.s, "BGT"
        NOT_TAKEN   0x04, bgt.s, "BGT with Z"
        TAKEN       0x04, ble.s, "BLE with Z"
        TAKEN       0x08, ble.s, "BLE with N only"
        TAKEN       0x00, bra.w, "BRA.W"
        TAKEN       0x08, bmi.w, "BMI.W"

| ---- lines 8 and C: logic, multiply, divide, decimal -----------------------------------
        move.l  #0xF0F0F0F0, %d0
        move.l  #0x0FF00FF0, %d1
        or.l    %d1, %d0
        EXPECT_L 0xFFF0FFF0, %d0, "OR.L"
        and.w   %d1, %d0
        EXPECT_L 0xFFF00FF0, %d0, "AND.W"
        lea     BUF, %a0
        move.b  #0x01, (%a0)
        moveq   #0x40, %d1
        or.b    %d1, (%a0)
        and.b   #0x41, (%a0)
        move.b  (%a0), %d0
        EXPECT_B 0x41, %d0, "OR.B and AND.B to memory"
        move.w  #0xFFFF, %d0
        mulu    %d0, %d0
        EXPECT_CCR 0x08, "MULU flags"
        EXPECT_L 0xFFFE0001, %d0, "MULU"
        moveq   #-1, %d0
        move.w  #2, %d1
        muls    %d1, %d0
        EXPECT_L 0xFFFFFFFE, %d0, "MULS"
        move.l  #0x00010001, %d0
        move.w  #2, %d1
        divu    %d1, %d0
        EXPECT_L 0x00018000, %d0, "DIVU quotient and remainder"
        moveq   #-7, %d0
        divs.w  #2, %d0
        EXPECT_L 0xFFFFFFFD, %d0, "DIVS keeps the dividend's sign in the remainder"
        move.l  #0x00020000, %d0
        divu.w  #1, %d0
        EXPECT_CCR_MASK 0x03, 0x02, "DIVU overflow sets V"
        EXPECT_L 0x00020000, %d0, "DIVU overflow keeps the register"
        move.l  #0x80000000, %d0
        divs.w  #-1, %d0
        EXPECT_CCR_MASK 0x03, 0x02, "DIVS 0x80000000 by -1 overflows"
        moveq   #0, %d1
        divu    %d1, %d0
        move.w  ZERO_DIVIDES, %d2
        EXPECT_W 1, %d2, "DIVU by zero traps"
        move    #0, %ccr
        move.b  #0x45, %d0
        move.b  #0x45, %d1
        abcd    %d1, %d0
        EXPECT_B 0x90, %d0, "ABCD 45 + 45"
        move.b  #0x10, %d0
        move.b  #0x01, %d1
        sbcd    %d1, %d0
        EXPECT_B 0x09, %d0, "SBCD 10 - 01"
        | 0999 + 0001 over two bytes, high byte last: X carries, Z only clears.
        lea     BUF, %a0
        move.w  #0x0999, (%a0)
        move.w  #0x0001, 2(%a0)
        lea     2(%a0), %a1
        lea     4(%a0), %a2
        move    #0x04, %ccr
        abcd    -(%a2), -(%a1)
        abcd    -(%a2), -(%a1)
        EXPECT_CCR_MASK 0x15, 0x00, "ABCD chain: no carry, Z cleared"
        move.w  (%a0), %d0
        EXPECT_W 0x1000, %d0, "ABCD chain over two bytes"
        move.w  #0x1000, (%a0)
        move.w  #0x0001, 2(%a0)
        lea     2(%a0), %a1
        lea     4(%a0), %a2
        move    #0x04, %ccr
        sbcd    -(%a2), -(%a1)
        sbcd    -(%a2), -(%a1)
        move.w  (%a0), %d0
        EXPECT_W 0x0999, %d0, "SBCD chain over two bytes"
        | Digits that are not decimal: the units correction reaches into the tens and no
        | tens correction follows, but the byte borrows.
        move    #0, %ccr
        move.b  #0x10, %d0
        move.b  #0x0E, %d1
        sbcd    %d1, %d0
        EXPECT_CCR_MASK 0x11, 0x11, "SBCD 10 - 0E borrows"
        EXPECT_B 0xFC, %d0, "SBCD 10 - 0E"
        move    #0, %ccr
        move.b  #0x11, %d0
        sbcd    %d1, %d0
        EXPECT_B 0xFD, %d0, "SBCD 11 - 0E"

| ---- the work RAM repeats every 64 KB ---------------------------------------------------
        | A long across the end of one repeat has its low word at the start of the next
        | (offset 0 is SIGNATURE, written only at the end). The stack is moved there for
        | the PEA, so interrupts stay masked meanwhile.
        move.w  %sr, %d5
        move.w  #0x2700, %sr
        movea.l %sp, %a4
        movea.l #0xEF0002, %sp
        movea.l #0x00ABCDEF, %a2
        pea     (%a2)
        movea.l %a4, %sp
        move.w  %d5, %sr
        move.w  0xEF0000, %d0
        EXPECT_W 0xCDEF, %d0, "PEA across the end of a work-RAM repeat"
        move.l  0xEEFFFE, %d0
        EXPECT_L 0x00ABCDEF, %d0, "long read across the end of a work-RAM repeat"
        lea     0xFFFFFE, %a3
        move.l  #0x11223344, (%a3)
        move.w  0xE00000, %d0
        EXPECT_W 0x3344, %d0, "long store at the last word of the work RAM"

| ---- lines 9, B, D: add, subtract, compare ------------------------------------------------
        move.w  #0x7FFF, %d0
        addq.w  #1, %d0
        EXPECT_CCR 0x0A, "ADDQ.W 0x7FFF + 1 overflows"
        moveq   #0, %d0
        moveq   #1, %d1
        sub.b   %d1, %d0
        EXPECT_CCR 0x19, "SUB.B 0 - 1"
        EXPECT_L 0xFF, %d0, "SUB.B"
        move.l  #0x80000000, %d0
        add.l   %d0, %d0
        EXPECT_CCR 0x17, "ADD.L 0x80000000 twice"
        | 0x00000001FFFFFFFF + 1 as two longs: ADD.L then ADDX.L.
        moveq   #1, %d0
        moveq   #-1, %d1
        moveq   #0, %d2
        moveq   #1, %d3
        add.l   %d3, %d1
        addx.l  %d2, %d0
        EXPECT_L 2, %d0, "ADDX.L carries into the high long"
        EXPECT_L 0, %d1, "ADD.L low long"
        | 0x0000000100000000 - 1 with SUB.L then SUBX.L.
        moveq   #1, %d0
        moveq   #0, %d1
        sub.l   %d3, %d1
        subx.l  %d2, %d0
        EXPECT_L 0, %d0, "SUBX.L borrows from the high long"
        EXPECT_L 0xFFFFFFFF, %d1, "SUB.L low long"
        | A zero test over two longs: Z stays set only if both halves are zero.
        moveq   #0, %d0
        moveq   #0, %d1
        move    #0x04, %ccr
        subx.l  %d1, %d0
        subx.l  %d1, %d0
        EXPECT_CCR 0x04, "SUBX keeps Z over a zero result"
        lea     BUF, %a0
        move.l  #0x00000001, (%a0)
        move.l  #0xFFFFFFFF, 4(%a0)
        move.l  #0x00000000, 8(%a0)
        move.l  #0x00000001, 12(%a0)
        lea     8(%a0), %a1
        lea     16(%a0), %a2
        move    #0, %ccr
        addx.l  -(%a2), -(%a1)
        addx.l  -(%a2), -(%a1)
        move.l  (%a0), %d0
        EXPECT_L 0x00000002, %d0, "ADDX.L -(An) high long"
        move.l  4(%a0), %d0
        EXPECT_L 0x00000000, %d0, "ADDX.L -(An) low long"
        move.l  #0x10000, %a0
        suba.w  #1, %a0
        cmpa.l  #0xFFFF, %a0
        ENSURE_EQ "SUBA.W"
        adda.w  #0x8000, %a0
        cmpa.l  #0x00007FFF, %a0
        ENSURE_EQ "ADDA.W sign-extends"
        adda.l  #0xFFFF8001, %a0
        cmpa.w  #0, %a0
        ENSURE_EQ "ADDA.L and CMPA.W"
        moveq   #5, %d0
        cmp.w   #6, %d0
        EXPECT_CCR 0x09, "CMP.W below"
        move.l  #0x55AA55AA, %d0
        move.l  #0xFFFFFFFF, %d1
        eor.l   %d1, %d0
        EXPECT_L 0xAA55AA55, %d0, "EOR.L"
        lea     text_a(%pc), %a0
        lea     text_b(%pc), %a1
        moveq   #4, %d1
compare:
        cmpm.b  (%a0)+, (%a1)+
        dbne    %d1, compare
        EXPECT_L 0xFFFF, %d1, "CMPM.B: the texts agree"
        cmpm.b  (%a0)+, (%a1)+
        EXPECT_CCR_MASK 0x04, 0x00, "CMPM.B: then they differ"

| ---- line E: shifts and rotates ------------------------------------------------------------
        move.l  #0x80000001, %d0
        lsl.l   #1, %d0
        EXPECT_CCR 0x11, "LSL.L carries bit 31 out"
        EXPECT_L 2, %d0, "LSL.L #1"
        move.w  #0x8000, %d0
        asr.w   #4, %d0
        EXPECT_W 0xF800, %d0, "ASR.W copies the sign"
        move.b  #0x40, %d0
        asl.b   #1, %d0
        EXPECT_CCR 0x0A, "ASL.B into the sign overflows"
        move.b  #0x01, %d0
        ror.b   #1, %d0
        EXPECT_B 0x80, %d0, "ROR.B"
        move.l  #0x80000000, %d0
        moveq   #32, %d1
        lsr.l   %d1, %d0
        EXPECT_CCR 0x15, "LSR.L by 32"
        moveq   #0x41, %d1
        move.l  #0x12345678, %d0
        rol.l   %d1, %d0
        EXPECT_L 0x2468ACF0, %d0, "ROL.L by a count register modulo 64"
        | A 64-bit shift left by one: LSL.L the low half, ROXL.L the high half.
        move.l  #0x40000000, %d0
        move.l  #0x80000000, %d1
        lsl.l   #1, %d1
        roxl.l  #1, %d0
        EXPECT_L 0x80000001, %d0, "ROXL.L takes X in"
        moveq   #0, %d1
        move    #0x10, %ccr
        roxr.w  %d1, %d0
        EXPECT_CCR 0x11, "ROXR by 0 shows X in C"
        lea     BUF, %a0
        move.w  #0x8001, (%a0)
        lsr.w   (%a0)
        asl.w   (%a0)
        move.w  (%a0), %d0
        EXPECT_W 0x8000, %d0, "LSR.W and ASL.W on memory"

| ---- lines A and F -------------------------------------------------------------------------
        .word   0xA123
        .word   0xF456
        move.w  LINE_A, %d0
        EXPECT_W 1, %d0, "line A trap"
        move.w  LINE_F, %d0
        EXPECT_W 1, %d0, "line F trap"

| ---- code in work RAM: decoded afresh at 0xFF0000-0xFFFFFF, cached through a mirror ----------
        lea     RAM_CODE, %a0
        move.l  #0x704D4E75, (%a0)      | MOVEQ #77,D0; RTS
        moveq   #0, %d0
        jsr     RAM_CODE
        EXPECT_L 77, %d0, "a routine in work RAM"
        moveq   #0, %d0
        jsr     RAM_CODE - 0x1F0000
        EXPECT_L 77, %d0, "the same routine through the 0xE00000 mirror"

| ---- user mode, privilege violation, TRAP back --------------------------------------------
        lea     USER_STACK, %a0
        move.l  %a0, %usp
        move.l  %usp, %a1
        cmpa.l  %a0, %a1
        ENSURE_EQ "MOVE to and from USP"
        move.l  %sp, %d5
        move.w  #0x0700, %sr
        cmpa.l  #USER_STACK, %sp
        ENSURE_EQ "user mode runs on the user stack"
        move.w  #0x2700, %sr            | privileged: vector 8
privileged_back:
        move.w  PRIVILEGE, %d0
        EXPECT_W 1, %d0, "MOVE to SR in user mode is a privilege violation"
        move.w  %sr, %d0
        andi.w  #0xFF00, %d0
        EXPECT_W 0x0700, %d0, "still in user mode after the violation"
        trap    #1                      | comes back in supervisor mode
        move.w  %sr, %d0
        andi.w  #0x2000, %d0
        EXPECT_W 0x2000, %d0, "TRAP #1 returns in supervisor mode"
        cmp.l   %sp, %d5
        ENSURE_EQ "the supervisor stack is back"

| ---- V interrupt, STOP and an idle loop --------------------------------------------------------
        lea     VDP_CTRL, %a0
        move.w  #0x8004, (%a0)          | mode 1: no H interrupt
        move.w  #0x8164, (%a0)          | mode 2: display, V interrupt, mode 5
        | Interrupts are taken between blocks: the mask, the count and the STOP share
        | one block, so no interrupt falls between them.
        move.w  #0x2000, %sr
        move.l  VBLANKS, %d4
        stop    #0x2000
        move.l  VBLANKS, %d0
        sub.l   %d4, %d0
        EXPECT_L 1, %d0, "STOP waits for the V interrupt"
        move.w  VINT_SR, %d0
        andi.w  #0x0700, %d0
        EXPECT_W 0x0600, %d0, "the V interrupt runs at mask 6"
        move.l  VBLANKS, %d4
        stop    #0x2000
        move.l  VBLANKS, %d0
        sub.l   %d4, %d0
        EXPECT_L 1, %d0, "a second STOP"
        move.l  VBLANKS, %d4
        clr.w   VFLAG
wait_vflag:
        tst.w   VFLAG
        beq.s   wait_vflag
        move.l  VBLANKS, %d0
        sub.l   %d4, %d0
        EXPECT_L 1, %d0, "a polling loop sees the V interrupt"
        move.w  #0x2700, %sr

| ---- done ----------------------------------------------------------------------------------
        move.w  #check_no, TOTAL
        move.l  #0x50415353, SIGNATURE  | "PASS"
done:
        bra.s   done

fail:
        move.w  #0x2700, %sr
        tst.w   FAIL_CODE
        bne.s   failed
        move.w  %d7, FAIL_CODE
        move.l  %a5, FAIL_NAME
        move.w  #check_no, TOTAL
        move.l  #0x4641494C, SIGNATURE  | "FAIL"
failed:
        bra.s   failed

add_d1:
        add.l   %d1, %d0
        rts

text_a:
        .ascii  "ROVA TEST"
        .even
text_b:
        .ascii  "ROVA REST"
        .even

| ---- exception handlers ----------------------------------------------------------------------
trap_0:
        moveq   #42, %d0
        addq.w  #1, TRAPS
        rte

| Returns to the program in supervisor mode.
trap_1:
        ori.w   #0x2000, (%sp)
        rte

chk_trap:
        addq.w  #1, CHKS
        rte

trapv_trap:
        addq.w  #1, TRAPVS
        rte

zero_divide:
        addq.w  #1, ZERO_DIVIDES
        rte

| Goes on after the violating instruction, in user mode, whatever address was stacked.
privilege:
        addq.w  #1, PRIVILEGE
        move.l  #privileged_back, 2(%sp)
        rte

| Line A and line F stack the trapping instruction's own address: step over it.
line_a:
        addq.w  #1, LINE_A
        addq.l  #2, 2(%sp)
        rte

line_f:
        addq.w  #1, LINE_F
        addq.l  #2, 2(%sp)
        rte

vblank:
        move.w  %sr, VINT_SR
        addq.l  #1, VBLANKS
        move.w  #1, VFLAG
        rte

unexpected:
        move.w  #0xFFFF, %d7
        lea     unexpected_name(%pc), %a5
        jmp     fail
unexpected_name:
        .asciz  "an unexpected exception"
        .even
