-- tavrelh.lua - starts `tavrelh lsp` for help sources in Neovim 0.7 or later
-- (vim.lsp.start_client; no plugin needed). In init.lua:
--
--   require('tavrelh').setup()                                  -- tavrelh on PATH
--   require('tavrelh').setup({ cmd = { 'tavrelh', 'lsp', '--codepage', '850' } })
--
-- Every buffer of filetype tavrelh (set by the syntax files' detection by
-- content) is attached to one server, which shows check's findings as
-- diagnostics, a record's window on hover (K with vim.lsp.buf.hover), the
-- records as document symbols and the certain fixes as code actions.
-- The server turns the buffer's text back into the bytes of its code page
-- (437 unless --codepage says otherwise): read a source in that code page
-- (:edit ++enc=cp437) so that its characters above 127 come back as the
-- bytes they were.
local M = {}

local client_id = nil

local function attach(bufnr, opts)
  if client_id == nil or vim.lsp.get_client_by_id(client_id) == nil then
    client_id = vim.lsp.start_client({
      name = 'tavrelh',
      cmd = opts.cmd or { 'tavrelh', 'lsp' },
      root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(bufnr), ':p:h'),
    })
  end
  if client_id ~= nil then
    vim.lsp.buf_attach_client(bufnr, client_id)
  end
end

function M.setup(opts)
  opts = opts or {}
  vim.api.nvim_create_autocmd('FileType', {
    pattern = 'tavrelh',
    callback = function(args) attach(args.buf, opts) end,
  })
end

return M
