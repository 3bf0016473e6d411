-- Run by editors_test.cpp: Neovim with the snippet of $EDITORS/nvim starts
-- `tavrelh lsp` (found on PATH) for $SOURCE and writes to $OUT the
-- filetype and each diagnostic it received as "LINE CODE" (1-based line).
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
vim.fn.writefile(out, vim.env.OUT)
vim.cmd('qall!')
