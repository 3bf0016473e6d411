" Run by editors_test.cpp: opens $SOURCE with the syntax files of
" $EDITORS/vim and writes to $OUT the filetype, then for each line its
" number and the syntax group at its first column.
let &runtimepath = $EDITORS . '/vim,' . &runtimepath
filetype on
syntax on
execute 'edit ' . fnameescape($SOURCE)
let s:out = ['filetype ' . &filetype]
for s:n in range(1, line('$'))
  call add(s:out, s:n . ' ' . synIDattr(synID(s:n, 1, 1), 'name'))
endfor
call writefile(s:out, $OUT)
qall!
