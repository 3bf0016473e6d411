#!/usr/bin/env python3
"""Packs a VS Code extension folder, after `npm install` in it, into a .vsix.

    scripts/vsix.py EXTENSION_DIR OUT.vsix

A .vsix is a zip: [Content_Types].xml (the content type of each file
extension), extension.vsixmanifest (the identity, the engine and the assets
that VS Code and the marketplace read) and the folder under extension/. Of
node_modules only the packages that the extension's dependencies need at run
time go in (found as Node finds them: the nearest node_modules up the tree);
the test/ folder and the development tools stay out. LICENSE goes in as
LICENSE.txt, as the marketplace names it.
"""
import json
import mimetypes
import os
import sys
import zipfile
from xml.sax.saxutils import escape, quoteattr

MANIFEST = """<?xml version="1.0" encoding="utf-8"?>
<PackageManifest Version="2.0.0" xmlns="http://schemas.microsoft.com/developer/vsx-schema/2011" xmlns:d="http://schemas.microsoft.com/developer/vsx-schema-design/2011">
  <Metadata>
    <Identity Language="en-US" Id={name} Version={version} Publisher={publisher} />
    <DisplayName>{display_name}</DisplayName>
    <Description xml:space="preserve">{description}</Description>
    <Tags>{tags}</Tags>
    <Categories>{categories}</Categories>
    <GalleryFlags>Public</GalleryFlags>
    <Properties>
      <Property Id="Microsoft.VisualStudio.Code.Engine" Value={engine} />
      <Property Id="Microsoft.VisualStudio.Code.ExtensionDependencies" Value="" />
      <Property Id="Microsoft.VisualStudio.Code.ExtensionPack" Value="" />
      <Property Id="Microsoft.VisualStudio.Code.ExtensionKind" Value="workspace" />
      <Property Id="Microsoft.VisualStudio.Code.LocalizedLanguages" Value="" />
      <Property Id="Microsoft.VisualStudio.Code.ExecutesCode" Value="true" />
      <Property Id="Microsoft.VisualStudio.Services.GitHubFlavoredMarkdown" Value="true" />
      <Property Id="Microsoft.VisualStudio.Services.Content.Pricing" Value="Free" />
    </Properties>
    <License>extension/LICENSE.txt</License>
  </Metadata>
  <Installation>
    <InstallationTarget Id="Microsoft.VisualStudio.Code" />
  </Installation>
  <Dependencies />
  <Assets>
    <Asset Type="Microsoft.VisualStudio.Code.Manifest" Path="extension/package.json" Addressable="true" />
    <Asset Type="Microsoft.VisualStudio.Services.Content.Details" Path="extension/README.md" Addressable="true" />
    <Asset Type="Microsoft.VisualStudio.Services.Content.License" Path="extension/LICENSE.txt" Addressable="true" />
  </Assets>
</PackageManifest>
"""

# Left out of the package: what only building and testing it need.
SKIPPED_TOP = {"node_modules", "test", "package-lock.json"}


def runtime_packages(root):
    """The folders of the packages that the extension needs at run time."""
    found = set()

    def resolve(name, start):
        at = start
        while True:
            candidate = os.path.join(at, "node_modules", name)
            if os.path.isfile(os.path.join(candidate, "package.json")):
                return candidate
            if os.path.samefile(at, root):
                return None
            at = os.path.dirname(at)
            # Past a scope folder (node_modules/@scope) to its package's folder.
            while os.path.basename(at) == "node_modules" or os.path.basename(at).startswith("@"):
                at = os.path.dirname(at)

    def visit(folder):
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
            meta = json.load(f)
        names = dict(meta.get("dependencies", {}))
        names.update(meta.get("optionalDependencies", {}))
        for name in names:
            where = resolve(name, folder)
            if where is None:
                if name in meta.get("optionalDependencies", {}):
                    continue
                sys.exit(f"vsix: {name}, a dependency of {folder}, is not installed (npm install first)")
            where = os.path.realpath(where)
            if where not in found:
                found.add(where)
                visit(where)

    visit(root)
    return found


def files_to_pack(root):
    packages = runtime_packages(root)
    out = []
    for name in sorted(os.listdir(root)):
        if name in SKIPPED_TOP:
            continue
        path = os.path.join(root, name)
        if os.path.isdir(path):
            for dirpath, dirnames, filenames in os.walk(path):
                dirnames.sort()
                out += [os.path.join(dirpath, f) for f in sorted(filenames)]
        else:
            out.append(path)
    for package in sorted(packages):
        for dirpath, dirnames, filenames in os.walk(package):
            # A package's own node_modules holds packages of their own, added
            # above when they are needed.
            dirnames[:] = sorted(d for d in dirnames if d != "node_modules")
            out += [os.path.join(dirpath, f) for f in sorted(filenames)]
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: vsix.py EXTENSION_DIR OUT.vsix")
    root, vsix = os.path.realpath(sys.argv[1]), sys.argv[2]
    with open(os.path.join(root, "package.json"), encoding="utf-8") as f:
        meta = json.load(f)
    if not os.path.isfile(os.path.join(root, "LICENSE")):
        sys.exit(f"vsix: {root} has no LICENSE")
    members = []  # (path in the zip, path on disk)
    for path in files_to_pack(root):
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        members.append(("extension/" + ("LICENSE.txt" if rel == "LICENSE" else rel), path))
    tags = [lang["id"] for lang in meta["contributes"].get("languages", [])]
    for lang in meta["contributes"].get("languages", []):
        tags += lang.get("aliases", []) + ["__ext_" + e.lstrip(".") for e in lang.get("extensions", [])]
    manifest = MANIFEST.format(
        name=quoteattr(meta["name"]), version=quoteattr(meta["version"]), publisher=quoteattr(meta["publisher"]),
        display_name=escape(meta.get("displayName", meta["name"])), description=escape(meta.get("description", "")),
        tags=escape(",".join(dict.fromkeys(tags))), categories=escape(",".join(meta.get("categories", []))),
        engine=quoteattr(meta["engines"]["vscode"]))
    extensions = {".json": "application/json", ".vsixmanifest": "text/xml"}
    for name, _ in members:
        ext = os.path.splitext(name)[1].lower()
        if ext and ext not in extensions:
            extensions[ext] = mimetypes.guess_type("x" + ext)[0] or "application/octet-stream"
    types = ('<?xml version="1.0" encoding="utf-8"?>\n'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
             "".join(f'<Default Extension={quoteattr(e)} ContentType={quoteattr(t)}/>' for e, t in extensions.items()) +
             "</Types>\n")
    tmp = vsix + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("extension.vsixmanifest", manifest)
        z.writestr("[Content_Types].xml", types)
        for name, path in members:
            z.write(path, name)
    os.replace(tmp, vsix)
    print(f"vsix: {vsix}: {len(members)} files")


if __name__ == "__main__":
    main()
