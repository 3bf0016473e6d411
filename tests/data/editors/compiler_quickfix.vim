" Run by editors_test.cpp in Vim and in Neovim, in the directory of $SOURCE:
" opens $SOURCE by its file name, takes the compiler tavrelh of
" $EDITORS/vim, runs :make with $MAKE_ARGS and writes to $OUT each quickfix
" entry as FILE|LINE|COL|TYPE|TEXT (FILE empty for an entry of no file).
let &runtimepath = $EDITORS . '/vim,' . &runtimepath
execute 'edit ' . fnameescape(fnamemodify($SOURCE, ':t'))
compiler tavrelh
execute 'silent make ' . $MAKE_ARGS
let s:out = []
for s:e in getqflist()
  let s:file = s:e.bufnr > 0 ? bufname(s:e.bufnr) : ''
  call add(s:out, printf('%s|%d|%d|%s|%s', s:file, s:e.lnum, s:e.col, s:e.type, s:e.text))
endfor
call writefile(s:out, $OUT)
qall!
