# The DOS program's main, for a run in DOSBox-X: start.S's entry comes
# here; main(0, 0), then the checksum as eight hex digits on standard
# output, and the end with status 0.
	.code16
	.arch i8086
	.text
	.globl	dosMain
dosMain:
	xor	%ax, %ax
	xor	%bx, %bx
	call	main
	call	difftest_done
	mov	$text, %di
	mov	$difftest_checksum+3, %si
	mov	$4, %cx
1:	mov	(%si), %al
	dec	%si
	mov	%al, %ah
	shr	%al
	shr	%al
	shr	%al
	shr	%al
	call	digit
	mov	%ah, %al
	call	digit
	loop	1b
	mov	$text, %dx
	mov	$0x09, %ah		# int 21h AH=09h: a $-terminated string
	int	$0x21
	mov	$0x4C00, %ax
	int	$0x21

digit:	and	$15, %al
	add	$'0', %al
	cmp	$'9', %al
	jbe	1f
	add	$'A' - '0' - 10, %al
1:	mov	%al, (%di)
	inc	%di
	ret

	.data
text:	.ascii	"00000000\r\n$"
	.section .note.GNU-stack, "", @progbits
