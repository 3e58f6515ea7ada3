; BRONTEL.COM and BRONTUPD.COM: a board's batch file inside DOSBox calls
; brontel or brontupd on the host through brontgate.
;
; The program writes its request into the gate folder as NODEn.TMP and
; renames it to NODEn.REQ, waits for NODEn.REP and ends with the reply's code
; as its errorlevel (the texts are described in brontgate's manual page):
;   254  no reply within BRONTWAIT seconds, or the request could not be written
;   255  a reply that cannot be read, or a wrong BRONTNODE or BRONTWAIT
; Environment: BRONTGATE the gate folder (default C:\GATE), BRONTNODE the
; node (1 to 9999, default 1), BRONTWAIT the seconds to wait (1 to 3600,
; default 60).
;
; DOSBox keeps each folder's listing in a cache: a file the host made is not
; found by a search until RESCAN runs, but an open by its exact upper-case
; name finds it at once. So the reply is only ever opened, never searched
; for, and before it ends the program runs RESCAN with the board's drive
; current, so that the board and the door see what the host wrote.
;
; Assemble with nasm -f bin; -DBRONTUPD makes BRONTUPD.COM.

        cpu     8086
        org     100h

%ifdef BRONTUPD
%define PROGRAM 'BRONTUPD'
%else
%define PROGRAM 'BRONTEL'
%endif

EXIT_NO_GATE    equ 254
EXIT_BAD_REPLY  equ 255

section .text

start:
        cld
        mov     sp, stack_top
        ; Keep only this program's memory, so that RESCAN can be started.
        mov     bx, program_end
        add     bx, 15
        mov     cl, 4
        shr     bx, cl
        mov     ah, 4Ah
        int     21h

        call    read_settings
        call    build_names
        call    build_request
        call    send_request
        call    wait_for_reply          ; al = the code
        push    ax
        call    rescan
        pop     ax
        mov     ah, 4Ch
        int     21h

; ---------------------------------------------------------------- settings

read_settings:
        mov     si, env_gate
        mov     di, gate_dir
        mov     cx, GATE_DIR_ROOM
        call    get_env
        cmp     al, 2
        je      .gate_too_long
        mov     si, env_node
        mov     di, node_text
        mov     cx, 5
        call    get_env
        cmp     al, 2
        je      .bad_node
        mov     si, node_text
        call    parse_number
        jc      .bad_node
        or      ax, ax
        jz      .bad_node
        mov     si, env_wait
        mov     di, wait_text
        mov     cx, 5
        call    get_env
        cmp     al, 2
        je      .bad_wait
        mov     si, wait_text
        call    parse_number
        jc      .bad_wait
        or      ax, ax
        jz      .bad_wait
        cmp     ax, 3600
        ja      .bad_wait
        ; 18.2 timer ticks a second
        mov     cx, 182
        mul     cx
        mov     cx, 10
        div     cx
        mov     [wait_ticks], ax
        ret
.gate_too_long:
        mov     dx, msg_gate_long
        jmp     fail_setting
.bad_node:
        mov     dx, msg_bad_node
        jmp     fail_setting
.bad_wait:
        mov     dx, msg_bad_wait
fail_setting:
        call    say
        mov     al, EXIT_BAD_REPLY
        mov     ah, 4Ch
        int     21h

; get_env: copies the value of the environment variable named at si (with its
; '=', NUL-ended) to di, at most cx - 1 bytes and a NUL. al = 0 when copied,
; 1 when the variable is not set (di keeps its default), 2 when too long.
get_env:
        push    es
        mov     es, [2Ch]               ; the environment's segment, from the PSP
        xor     bx, bx
.next:
        cmp     byte [es:bx], 0
        je      .missing
        push    si
.compare:
        mov     al, [si]
        or      al, al
        jz      .found
        cmp     al, [es:bx]
        jne     .skip
        inc     si
        inc     bx
        jmp     .compare
.skip:
        pop     si
.skip_rest:
        cmp     byte [es:bx], 0
        je      .skipped
        inc     bx
        jmp     .skip_rest
.skipped:
        inc     bx
        jmp     .next
.found:
        pop     si
.copy:
        mov     al, [es:bx]
        or      al, al
        jz      .copied
        cmp     cx, 1
        je      .too_long
        mov     [di], al
        inc     di
        inc     bx
        dec     cx
        jmp     .copy
.copied:
        mov     byte [di], 0
        pop     es
        xor     al, al
        ret
.missing:
        pop     es
        mov     al, 1
        ret
.too_long:
        pop     es
        mov     al, 2
        ret

; parse_number: the NUL-ended decimal text at si (1 to 4 digits, no leading
; zero) as ax; carry set when it is none.
parse_number:
        xor     ax, ax
        xor     cx, cx                  ; digits seen
        cmp     byte [si], '0'
        je      .bad
.digit:
        mov     bl, [si]
        or      bl, bl
        jz      .end
        sub     bl, '0'
        cmp     bl, 9
        ja      .bad
        inc     cx
        cmp     cx, 4
        ja      .bad
        mov     dx, 10
        mul     dx
        xor     bh, bh
        add     ax, bx
        inc     si
        jmp     .digit
.end:
        jcxz    .bad
        clc
        ret
.bad:
        stc
        ret

; ------------------------------------------------------------------- names

; build_names: tmp_name, req_name, rep_name = the gate folder, '\' and
; NODEn.TMP, NODEn.REQ, NODEn.REP.
build_names:
        mov     di, tmp_name
        mov     si, ext_tmp
        call    build_name
        mov     di, req_name
        mov     si, ext_req
        call    build_name
        mov     di, rep_name
        mov     si, ext_rep
        ; fall through
build_name:
        push    si
        mov     si, gate_dir
        call    copy_text
        cmp     byte [di-1], '\'
        je      .sep_done
        mov     byte [di], '\'
        inc     di
.sep_done:
        mov     si, node_word
        call    copy_text
        mov     si, node_text
        call    copy_text
        pop     si
        call    copy_text
        mov     byte [di], 0
        ret

; copy_text: copies the NUL-ended text at si to di (without the NUL); di
; ends after it.
copy_text:
        lodsb
        or      al, al
        jz      .done
        stosb
        jmp     copy_text
.done:
        ret

; ----------------------------------------------------------------- request

build_request:
        push    es
        push    ds
        pop     es
        mov     di, request
        mov     si, req_program
        call    copy_text
        ; ID: the BIOS tick count and the timer chip's count within the tick,
        ; eight hex digits; a reply with another mark is an old one, left for
        ; an earlier request of this node.
        push    es
        mov     ax, 40h
        mov     es, ax
        mov     dx, [es:6Ch]
        pop     es
        xor     al, al                  ; latch counter 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        xchg    al, ah
        mov     bx, id_text
        push    ax
        mov     ax, dx
        call    hex_word
        pop     ax
        call    hex_word
        mov     si, req_id
        call    copy_text
        mov     si, id_text
        call    copy_text
        mov     si, req_wait
        call    copy_text
        mov     si, wait_text
        call    copy_text
        mov     si, req_dir
        call    copy_text
        mov     ah, 19h                 ; the current drive
        int     21h
        add     al, 'A'
        stosb
        mov     al, ':'
        stosb
        mov     al, '\'
        stosb
        mov     si, di
        mov     ah, 47h                 ; its current folder, from the root
        xor     dl, dl
        int     21h
        jc      .no_folder
        mov     si, di
        call    skip_text
        mov     di, si
.no_folder:
        mov     si, req_tail
        call    copy_text
        ; the command tail exactly as given: PSP:80h its length, then the bytes
        mov     si, 81h
        mov     cl, [80h]
        xor     ch, ch
        cmp     cx, 126
        jbe     .tail_length
        mov     cx, 126
.tail_length:
        rep movsb
        mov     ax, 0A0Dh
        stosw
        mov     [request_length], di
        sub     word [request_length], request
        pop     es
        ret

; skip_text: si moves to the NUL that ends the text at si.
skip_text:
        cmp     byte [si], 0
        je      .done
        inc     si
        jmp     skip_text
.done:
        ret

; hex_word: ax as four hex digits at bx; bx moves past them.
hex_word:
        mov     cx, 4
.digit:
        push    cx
        mov     cl, 4
        rol     ax, cl
        pop     cx
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .store
        add     al, 'A' - '9' - 1
.store:
        mov     [bx], al
        inc     bx
        pop     ax
        loop    .digit
        mov     byte [bx], 0
        ret

; send_request: NODEn.TMP written and closed (DOSBox gives the host a file's
; writes at its close), then renamed to NODEn.REQ.
send_request:
        ; An old reply of this node is emptied first (a search would not find
        ; what the host wrote, so DOS cannot delete it; an open by its name
        ; can): an empty reply is no answer.
        mov     ax, 3D01h
        mov     dx, rep_name
        int     21h
        jc      .no_old_reply
        mov     bx, ax
        mov     ah, 40h                 ; writing nothing cuts the file here
        xor     cx, cx
        int     21h
        mov     ah, 3Eh
        int     21h
.no_old_reply:
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, tmp_name
        int     21h
        jc      .failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, [request_length]
        mov     dx, request
        int     21h
        jc      .failed_open
        cmp     ax, cx
        jne     .failed_open
        mov     ah, 3Eh
        int     21h
        jc      .failed
        ; an old request of this node that no gate took
        mov     ah, 41h
        mov     dx, req_name
        int     21h
        push    es
        push    ds
        pop     es
        mov     ah, 56h
        mov     dx, tmp_name
        mov     di, req_name
        int     21h
        pop     es
        jc      .failed
        ret
.failed_open:
        mov     ah, 3Eh
        int     21h
.failed:
        mov     dx, msg_cannot_write
        call    say
        mov     si, gate_dir
        call    say_text
        mov     dx, msg_newline
        call    say
        mov     al, EXIT_NO_GATE
        mov     ah, 4Ch
        int     21h

; ------------------------------------------------------------------- reply

; wait_for_reply: al = the code of this request's reply, in steps of about
; 10 ms with the processor halted between them; ends the program with 254
; when BRONTWAIT passes without one.
wait_for_reply:
        push    es
        mov     ax, 40h
        mov     es, ax
        mov     ax, [es:6Ch]
        mov     [last_tick], ax
        pop     es
.poll:
        call    read_reply
        jnc     .answered
        call    pause
        push    es
        mov     ax, 40h
        mov     es, ax
        mov     ax, [es:6Ch]
        pop     es
        mov     dx, ax
        sub     dx, [last_tick]         ; ticks since the last look
        jz      .poll
        mov     [last_tick], ax
        cmp     dx, 100                 ; the count starts again at midnight
        jbe     .count
        mov     dx, 1
.count:
        add     [waited_ticks], dx
        mov     ax, [waited_ticks]
        cmp     ax, [wait_ticks]
        jb      .poll
        ; nobody answered: the request goes, so that no gate runs it later
        mov     ah, 41h
        mov     dx, req_name
        int     21h
        mov     dx, msg_no_gate
        call    say
        mov     si, gate_dir
        call    say_text
        mov     dx, msg_within
        call    say
        mov     si, wait_text
        call    say_text
        mov     dx, msg_seconds
        call    say
        mov     al, EXIT_NO_GATE
        mov     ah, 4Ch
        int     21h
.answered:
        ret

; read_reply: carry set when NODEn.REP is not there or is another request's;
; else al = its code (255 when it cannot be read).
read_reply:
        mov     ax, 3D00h
        mov     dx, rep_name
        int     21h
        jc      .none
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, REPLY_ROOM - 1
        mov     dx, reply
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx
        popf
        jc      .unreadable
        jcxz    .none                   ; emptied: the reply is still to come
        mov     bx, reply
        add     bx, cx
        mov     byte [bx], 0
        ; "ID=" and our mark, CR LF
        mov     si, reply
        mov     di, req_id + 2          ; "ID="
        call    expect_text
        jc      .none
        mov     di, id_text
        call    expect_text
        jc      .none
        mov     di, crlf
        call    expect_text
        jc      .none
        mov     di, reply_code
        call    expect_text
        jc      .unreadable
        ; the code: 1 to 3 digits, at most 255, then CR
        xor     ax, ax
        xor     cx, cx
.digit:
        mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        ja      .digits_end
        mov     dx, 10
        mul     dx
        xor     bh, bh
        add     ax, bx
        inc     si
        inc     cx
        cmp     cx, 3
        ja      .unreadable
        jmp     .digit
.digits_end:
        jcxz    .unreadable
        cmp     byte [si], 13
        jne     .unreadable
        cmp     ax, 255
        ja      .unreadable
        clc
        ret
.unreadable:
        mov     dx, msg_bad_reply
        call    say
        mov     al, EXIT_BAD_REPLY
        clc
        ret
.none:
        stc
        ret

; expect_text: carry clear and si past it when the text at si starts with
; the NUL-ended text at di.
expect_text:
        mov     al, [di]
        or      al, al
        jz      .matched
        cmp     al, [si]
        jne     .differs
        inc     si
        inc     di
        jmp     expect_text
.matched:
        clc
        ret
.differs:
        stc
        ret

; pause: about 10 ms with the processor halted: the BIOS event wait (int 15h
; function 83h), or where it is refused, until the next interrupt (the timer
; tick comes every 55 ms).
pause:
        mov     byte [event_flag], 0
        push    es
        push    ds
        pop     es
        mov     ax, 8300h
        xor     cx, cx
        mov     dx, 10000               ; microseconds
        mov     bx, event_flag
        int     15h
        pop     es
        jc      .tick
.halt:
        sti
        hlt
        test    byte [event_flag], 80h
        jz      .halt
        ret
.tick:
        sti
        hlt
        ret

; ------------------------------------------------------------------ rescan

; rescan: runs Z:\RESCAN.COM with the board's drive current (the drive the
; batch file runs on, which this program never changes), its message sent to
; NUL.
rescan:
        mov     ax, 3D01h
        mov     dx, nul_name
        int     21h
        jc      .run
        mov     [nul_handle], ax
        mov     ah, 45h                 ; keep standard output
        mov     bx, 1
        int     21h
        jc      .run
        mov     [saved_output], ax
        mov     ah, 46h                 ; standard output is NUL
        mov     bx, [nul_handle]
        mov     cx, 1
        int     21h
.run:
        mov     [exec_tail + 2], cs
        mov     [exec_fcb1 + 2], cs
        mov     [exec_fcb2 + 2], cs
        push    es
        mov     [saved_sp], sp          ; DOS may not keep the stack over EXEC
        push    ds
        pop     es
        mov     ax, 4B00h
        mov     dx, rescan_name
        mov     bx, exec_block
        int     21h
        cli
        mov     ax, cs
        mov     ds, ax
        mov     ss, ax
        mov     sp, [saved_sp]
        sti
        pop     es
        mov     bx, [saved_output]
        cmp     bx, 0FFFFh
        je      .done
        mov     ah, 46h
        mov     cx, 1
        int     21h
        mov     ah, 3Eh
        mov     bx, [saved_output]
        int     21h
        mov     ah, 3Eh
        mov     bx, [nul_handle]
        int     21h
.done:
        ret

; ----------------------------------------------------------------- screen

; say: the $-less NUL-ended text at dx on standard error; say_text: at si.
say:
        mov     si, dx
say_text:
        push    si
        call    skip_text
        mov     cx, si
        pop     dx
        sub     cx, dx
        mov     ah, 40h
        mov     bx, 2
        int     21h
        ret

section .data

env_gate        db 'BRONTGATE=', 0
env_node        db 'BRONTNODE=', 0
env_wait        db 'BRONTWAIT=', 0
GATE_DIR_ROOM   equ 64
gate_dir        db 'C:\GATE', 0
                times GATE_DIR_ROOM - 8 db 0
node_text       db '1', 0, 0, 0, 0
wait_text       db '60', 0, 0, 0
node_word       db 'NODE', 0
ext_tmp         db '.TMP', 0
ext_req         db '.REQ', 0
ext_rep         db '.REP', 0
req_program     db PROGRAM, 0
req_id          db 13, 10, 'ID=', 0
req_wait        db 13, 10, 'WAIT=', 0
req_dir         db 13, 10, 'DIR=', 0
req_tail        db 13, 10, 'TAIL=', 0
crlf            db 13, 10, 0
reply_code      db 'CODE=', 0
nul_name        db 'NUL', 0
rescan_name     db 'Z:\RESCAN.COM', 0
rescan_tail     db 0, 13
empty_fcb       times 16 db 0
exec_block      dw 0                    ; the environment: this program's
exec_tail       dw rescan_tail, 0
exec_fcb1       dw empty_fcb, 0
exec_fcb2       dw empty_fcb, 0
saved_output    dw 0FFFFh
nul_handle      dw 0FFFFh
waited_ticks    dw 0
msg_no_gate     db PROGRAM, ': no gate answered in ', 0
msg_within      db ' within ', 0
msg_seconds     db ' seconds (is brontgate running?)', 13, 10, 0
msg_cannot_write db PROGRAM, ': cannot write the request into ', 0
msg_newline     db 13, 10, 0
msg_bad_reply   db PROGRAM, ': the reply cannot be read', 13, 10, 0
msg_gate_long   db PROGRAM, ': BRONTGATE is longer than 63 characters', 13, 10, 0
msg_bad_node    db PROGRAM, ': BRONTNODE must be a number from 1 to 9999', 13, 10, 0
msg_bad_wait    db PROGRAM, ': BRONTWAIT must be a number of seconds from 1 to 3600', 13, 10, 0

section .bss

REPLY_ROOM      equ 64
wait_ticks      resw 1
last_tick       resw 1
saved_sp        resw 1
request_length  resw 1
event_flag      resb 1
id_text         resb 9
tmp_name        resb GATE_DIR_ROOM + 16
req_name        resb GATE_DIR_ROOM + 16
rep_name        resb GATE_DIR_ROOM + 16
request         resb 320
reply           resb REPLY_ROOM
                resb 512
stack_top:
program_end:
