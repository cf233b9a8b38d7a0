; The msp430 reference run's entry. The simulator's memory starts as FFh
; bytes, the PC's in Unicorn as zeros: everything past the image is
; cleared, .bss and the stack with it. Then the stack below the top of
; memory, and main(0, 0).
	.section .text.start,"ax",@progbits
	.globl	difftest_start
difftest_start:
	mov	#0xff00, r1
	mov	#__bss_start, r12
.Lclear:
	cmp	#0xfffe, r12
	jhs	.Lcleared
	mov.b	#0, 0(r12)
	inc	r12
	jmp	.Lclear
.Lcleared:
	clr	r12
	clr	r13
	call	#main
	call	#difftest_done
.Lhalt:
	jmp	.Lhalt
