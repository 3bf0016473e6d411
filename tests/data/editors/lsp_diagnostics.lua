-- Run by editors_test.cpp: Neovim with the snippet of $EDITORS/nvim starts
-- `tavrelh lsp` (found on PATH) for $SOURCE and writes to $OUT the
-- filetype, each diagnostic it received as "LINE CODE" (1-based line),
-- and what the hover on line $HOVER_LINE shows: "hover KEY" for the key in
-- bold, "hover-frame" when the drawn window's top left corner is there.
vim.opt.rtp:prepend(vim.env.EDITORS .. '/vim')
vim.opt.rtp:prepend(vim.env.EDITORS .. '/nvim')
vim.cmd('filetype on')
require('tavrelh').setup()
vim.cmd('edit ' .. vim.fn.fnameescape(vim.env.SOURCE))
local out = { 'filetype ' .. vim.bo.filetype }
vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 50)
for _, d in ipairs(vim.diagnostic.get(0)) do
  table.insert(out, string.format('%d %s', d.lnum + 1, d.code or '?'))
end
vim.api.nvim_win_set_cursor(0, { tonumber(vim.env.HOVER_LINE), 0 })
local answers = vim.lsp.buf_request_sync(0, 'textDocument/hover', vim.lsp.util.make_position_params(), 10000) or {}
for _, answer in pairs(answers) do
  local value = answer.result and answer.result.contents and answer.result.contents.value or ''
  local key = value:match('^%*%*(.-)%*%*')
  if key then table.insert(out, 'hover ' .. key) end
  if value:find('\n *\u{250C}\u{2500}') then table.insert(out, 'hover-frame') end
end
vim.fn.writefile(out, vim.env.OUT)
vim.cmd('qall!')
