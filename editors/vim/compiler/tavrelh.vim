" :compiler tavrelh - :make runs `tavrelh check` on the current help source
" (:make ARGS puts ARGS before it: more files, a library, --ignore CODE)
" and fills the quickfix list from its FILE:LINE:COL: SEVERITY: MESSAGE
" lines, a library's finding at its record number. A line of tavrelh's own
" (a file it cannot open) stays in the list as text; the summary line
" does not.
if exists('current_compiler')
  finish
endif
let current_compiler = 'tavrelh'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=tavrelh\ check\ --color=never\ $*\ %:S
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
                       \%f:%l:%c:\ %tarning:\ %m,
                       \%f:%l:%c:\ %tote:\ %m,
                       \%+Gtavrelh:\ %m,
                       \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
