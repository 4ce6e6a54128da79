#!/usr/bin/env python3
"""Compiles the program's resources with the MinGW-w64 resource compiler and
checks what Windows reads from them: icon 101, the manifest and the version
block."""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icon  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

EXPECTED_STRINGS = {
    "CompanyName": "Korvane",
    "FileDescription": "Korvane",
    "InternalName": "korvane",
    "OriginalFilename": "korvane.exe",
    "ProductName": "Korvane",
}


def align4(offset):
    return (offset + 3) & ~3


def read_id(data, offset):
    """A type or name of a .res header: a number or a UTF-16 text."""
    if struct.unpack_from("<H", data, offset)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def read_res(data):
    resources = {}
    offset = 0
    while offset < len(data):
        size, header_size = struct.unpack_from("<II", data, offset)
        kind, at = read_id(data, offset + 8)
        name, at = read_id(data, at)
        body = offset + header_size
        if size:
            resources[(kind, name)] = data[body:body + size]
        offset = align4(body + size)
    return resources


def read_version_node(data, offset):
    """One node of a version block: key, value and children."""
    length, value_length, text = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    at = offset + 6
    key_end = at
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[at:key_end].decode("utf-16-le")
    at = align4(key_end + 2)
    value_size = value_length * 2 if text else value_length
    value = data[at:at + value_size]
    if text:
        value = value.decode("utf-16-le").rstrip("\0")
    at = align4(at + value_size)
    children = []
    while at < end:
        child, at = read_version_node(data, at)
        children.append(child)
    return (key, value, children), align4(end)


def version_strings(node):
    key, value, children = node
    found = {key: value} if isinstance(value, str) and not children else {}
    for child in children:
        found.update(version_strings(child))
    return found


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def check_icon(resources, failures):
    group = resources.get((RT_GROUP_ICON, 101))
    if group is None:
        failures.append("no icon group 101")
        return
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1 and count == 1, "icon 101 is not one image", failures)
    width, height, _, _, _, bits, _, image_id = struct.unpack_from("<BBBBHHIH", group, 6)
    check((width, height, bits) == (0, 0, 32), "icon 101 is not 256 x 256 at 32 bits", failures)
    image = resources.get((RT_ICON, image_id), b"")
    check(image.startswith(b"\x89PNG\r\n\x1a\n"), "icon 101 holds no PNG image", failures)
    if len(image) >= 26:
        png_width, png_height, depth, colour = struct.unpack_from(">IIBB", image, 16)
        check((png_width, png_height, depth, colour) == (256, 256, 8, 6),
              "the icon's PNG is not 256 x 256 RGBA", failures)


def check_manifest(resources, failures):
    text = resources.get((RT_MANIFEST, 1))
    if text is None:
        failures.append("no manifest 1")
        return
    root = ET.fromstring(text)
    levels = [e.get("level") for e in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")]
    check(levels == ["asInvoker"], f"execution level {levels}", failures)
    dpi = [e.text for e in root.iter("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")]
    check(dpi == ["PerMonitorV2"], f"DPI awareness {dpi}", failures)
    systems = [e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")]
    check(systems == ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"], f"supported systems {systems}", failures)


def check_version(resources, text, numbers, failures):
    data = resources.get((RT_VERSION, 1))
    if data is None:
        failures.append("no version block")
        return
    root, _ = read_version_node(data, 0)
    key, fixed, _ = root
    check(key == "VS_VERSION_INFO", f"version block named {key}", failures)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed, 0)
    check(signature == 0xFEEF04BD, "version block without fixed info", failures)
    major, minor, patch, build = (int(n) for n in numbers.split("."))
    expected = ((major << 16) | minor, (patch << 16) | build)
    check((file_ms, file_ls) == expected, "numeric file version", failures)
    check((product_ms, product_ls) == expected, "numeric product version", failures)
    strings = version_strings(root)
    wanted = dict(EXPECTED_STRINGS, FileVersion=text, ProductVersion=text)
    for name, value in wanted.items():
        check(strings.get(name) == value, f"{name} is {strings.get(name)!r}, not {value!r}", failures)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--windres", required=True)
    parser.add_argument("--rc", required=True)
    parser.add_argument("--version-header-dir", required=True)
    parser.add_argument("--version-text", required=True)
    parser.add_argument("--version-numbers", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        icons = os.path.join(folder, "icons")
        os.mkdir(icons)
        with open(os.path.join(icons, "korvane.ico"), "wb") as out:
            out.write(make_icon.ico(make_icon.png()))
        output = os.path.join(folder, "korvane.res")
        # From a folder of its own, so that every file is found through the
        # include folders as in the build.
        subprocess.run([args.windres, "-I", icons, "-I", args.version_header_dir,
                        "-I", os.path.dirname(os.path.abspath(args.rc)),
                        args.rc, "-O", "res", "-o", output], check=True, cwd=folder)
        with open(output, "rb") as res:
            resources = read_res(res.read())
    failures = []
    check_icon(resources, failures)
    check_manifest(resources, failures)
    check_version(resources, args.version_text, args.version_numbers, failures)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
