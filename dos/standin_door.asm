; DOORTEST.COM: a stand-in for the offline-mail door inside DOSBox, for the
; gate's tests. It changes the caller's EXITINFO.BBS in the current folder as
; the door does after a session:
;   DOORTEST POSTS DOWNLOADS KILOBYTES CREDITS
; adds the four numbers (decimal, a '-' before one subtracts) to the caller's
; messages posted, downloads, downloaded kilobytes (in all and today) and
; credits. Errorlevel 0 when done, 1 when EXITINFO.BBS cannot be changed or
; the parameters are wrong.

        cpu     8086
        org     100h

; Where the caller's record starts in EXITINFO.BBS, and its counters in it.
EXIT_USER       equ 241
CREDIT          equ 124
MSGS_POSTED     equ 128
DOWNLOAD_COUNT  equ 138
DOWNLOAD_K      equ 142
TODAY_K         equ 144
FIRST           equ CREDIT                      ; the bytes read and written
SPAN            equ TODAY_K + 2 - CREDIT

section .text

start:
        cld
        ; the four numbers from the command tail
        mov     si, 81h
        mov     di, changes
        mov     cx, 4
.next_number:
        call    parse_signed
        jc      fail
        mov     [di], ax
        add     di, 2
        loop    .next_number

        mov     ax, 3D02h                       ; read/write
        mov     dx, exit_name
        int     21h
        jc      fail
        mov     [handle], ax
        mov     ah, 3Fh
        call    transfer
        jc      fail

        mov     ax, [changes]                   ; posts
        add     [counters + MSGS_POSTED - FIRST], ax
        mov     ax, [changes + 2]               ; downloads
        add     [counters + DOWNLOAD_COUNT - FIRST], ax
        mov     ax, [changes + 4]               ; kilobytes
        add     [counters + DOWNLOAD_K - FIRST], ax
        add     [counters + TODAY_K - FIRST], ax
        mov     ax, [changes + 6]               ; credits
        add     [counters + CREDIT - FIRST], ax

        mov     ah, 40h
        call    transfer
        jc      fail
        mov     ah, 3Eh
        mov     bx, [handle]
        int     21h
        jc      fail
        mov     ah, 09h
        mov     dx, msg_done
        int     21h
        mov     ax, 4C00h
        int     21h

fail:
        mov     ah, 09h
        mov     dx, msg_failed
        int     21h
        mov     ax, 4C01h
        int     21h

; transfer: reads (ah = 3Fh) or writes (ah = 40h) the counters at their
; place in EXITINFO.BBS; carry set when not all of them could be.
transfer:
        push    ax
        mov     ax, 4200h                       ; seek from the start
        mov     bx, [handle]
        xor     cx, cx
        mov     dx, EXIT_USER + FIRST
        int     21h
        pop     ax
        jc      .done
        mov     cx, SPAN
        mov     dx, counters
        int     21h
        jc      .done
        cmp     ax, SPAN
        je      .done                           ; carry clear
        stc
.done:
        ret

; parse_signed: the next blank-separated decimal number at si (an optional
; '-' first) as ax; si moves past it. Carry set when there is none.
parse_signed:
        push    cx
.blanks:
        lodsb
        cmp     al, ' '
        je      .blanks
        cmp     al, 9
        je      .blanks
        xor     bx, bx                          ; the value
        xor     cx, cx                          ; 1 when negative
        cmp     al, '-'
        jne     .first_digit
        inc     cx
        lodsb
.first_digit:
        sub     al, '0'
        cmp     al, 9
        ja      .bad
.digit:
        xor     ah, ah
        push    ax
        mov     ax, 10
        mul     bx
        mov     bx, ax
        pop     ax
        add     bx, ax
        lodsb
        sub     al, '0'
        cmp     al, 9
        jbe     .digit
        dec     si                              ; the byte after the number
        mov     ax, bx
        jcxz    .done
        neg     ax
.done:
        pop     cx
        clc
        ret
.bad:
        pop     cx
        stc
        ret

section .data

exit_name       db 'EXITINFO.BBS', 0
msg_done        db 'Door session done', 13, 10, '$'
msg_failed      db 'DOORTEST: EXITINFO.BBS could not be changed, or the parameters are wrong', 13, 10, '$'

section .bss

handle          resw 1
changes         resw 4
counters        resb SPAN
