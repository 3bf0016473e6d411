" Help sources of tavrelh1 (*.hlp) by their content: .hlp names other help
" formats too. A help source has comment lines ('*' first), then a key line
" and a window line of four numbers; some line begins with byte 1 (Ctrl-A),
" the end of a help text.
autocmd BufRead,BufNewFile *.hlp,*.HLP call tavrelh#detect()
