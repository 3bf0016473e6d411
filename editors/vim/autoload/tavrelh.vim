" tavrelh#detect(): sets the filetype tavrelh when the buffer's lines look
" like help records: after the comment lines, the line below the first key
" line holds four numbers top,left,rows,cols, and one of the first 500
" lines is a terminator (byte 1 first). It overrides the filetype that Vim
" gives every *.hlp file (smcl), since the content says otherwise.
function! tavrelh#detect() abort
  let l:n = 1
  let l:last = min([line('$'), 500])
  while l:n <= l:last && getline(l:n) =~# '^\*'
    let l:n += 1
  endwhile
  if l:n >= l:last || getline(l:n + 1) !~# '^\s*\d\+\s*,\s*\d\+\s*,\s*\d\+\s*,\s*\d\+'
    return
  endif
  for l:line in getline(l:n + 2, l:last)
    if l:line =~# '^\%x01'
      set filetype=tavrelh
      return
    endif
  endfor
endfunction
