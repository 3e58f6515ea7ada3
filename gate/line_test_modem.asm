; LINEWAIT.COM, the test board's modem handling on COM1 (for the line service's
; tests in DOSBox). LINEWAIT A: set the modem to answer on the first ring,
; then wait for carrier. LINEWAIT W: wait for carrier. LINEWAIT D: wait for
; carrier to drop. DTR and RTS are raised first; each wait gives up after 30 s
; with errorlevel 1.
        org 100h
        mov dx, 3FCh            ; modem control: DTR, RTS, OUT2
        mov al, 0Bh
        out dx, al
        mov al, [82h]           ; first letter of the command tail
        and al, 0DFh
        mov bl, 80h             ; wait for DCD set
        cmp al, 'D'
        jne .answer
        mov bl, 0               ; wait for DCD clear
        jmp .start
.answer:
        cmp al, 'A'
        jne .start
        mov si, atcmd
.send:  lodsb
        or al, al
        jz .start
        mov ah, al
        mov dx, 3FDh            ; line status: wait for the transmitter
.thre:  in al, dx
        test al, 20h
        jz .thre
        mov al, ah
        mov dx, 3F8h
        out dx, al
        jmp .send
.start: mov ax, 40h
        mov es, ax
        mov cx, [es:6Ch]        ; BIOS tick at the start
.poll:  mov dx, 3FEh            ; modem status
        in al, dx
        and al, 80h
        cmp al, bl
        je .done
        sti
        hlt
        mov ax, [es:6Ch]
        sub ax, cx
        cmp ax, 546             ; 30 s of 18.2 ticks
        jb .poll
        mov ax, 4C01h
        int 21h
.done:  mov ax, 4C00h
        int 21h
atcmd:  db 'ATS0=1', 13, 0
