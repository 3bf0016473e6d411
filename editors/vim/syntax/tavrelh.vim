" Vim syntax of tavrelh help sources: comment lines before the first
" record; then records of a key line (the key up to the first blank or TAB,
" then a title), a window line (top,left,rows,cols; only its first 11
" characters count, the rest shows as a comment), text lines and a
" terminator line (byte 1 first).
if exists('b:current_syntax')
  finish
endif

syntax sync fromstart

" A record runs from its key line to its terminator, as stage one reads it:
" a blank line between records is a key line too, and the lines after it
" show shifted by one, as they are compiled. The window line is the
" first line after the key line; the text region, reached only from it,
" holds every line after it up to the terminator.
syntax region tavrelhRecord matchgroup=tavrelhKey start=/^[^\x01 \t][^ \t]*\|^\ze[ \t]\|^$/
      \ matchgroup=tavrelhTerminator end=/^\%x01.*$/ keepend contains=tavrelhTitle,tavrelhWindowLine
syntax match tavrelhTitle /[ \t].*$/ contained
syntax match tavrelhWindowLine /^.*$/ contained contains=tavrelhWindowRest nextgroup=tavrelhText skipnl
syntax match tavrelhWindowRest /\%>11c.*$/ contained
syntax region tavrelhText start=/^/ end=/^\ze\%x01/ contained

" Comment lines stand only before the first record (defined after the
" record, so that it wins at the first line); a '*' line after a record is
" read as a key line.
syntax match tavrelhComment /\%^\%(\*.*\n\)\+/

highlight default link tavrelhComment Comment
highlight default link tavrelhKey Identifier
highlight default link tavrelhTitle Comment
highlight default link tavrelhWindowLine Number
highlight default link tavrelhWindowRest Comment
highlight default link tavrelhText Normal
highlight default link tavrelhTerminator Special

let b:current_syntax = 'tavrelh'
