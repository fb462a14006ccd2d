AUTOEXEC for the demo palmtop
PATH C:\;C:\BIN
