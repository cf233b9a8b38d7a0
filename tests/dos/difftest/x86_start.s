# The PC run's entry: main(0, 0), as the translated code passes arguments
# (AX, BX); the runner sets SP and stops at difftest_done.
	.code16
	.arch i8086
	.section .text.start, "ax"
	.globl	difftest_start
difftest_start:
	cld
	xor	%ax, %ax
	xor	%bx, %bx
	call	main
	call	difftest_done
1:	jmp	1b
	# start.S's entry, linked but not run here, goes to dosMain.
	.globl	dosMain
	.set	dosMain, difftest_start
	.section .note.GNU-stack, "", @progbits
