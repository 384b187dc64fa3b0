#!/usr/bin/env python3
"""Renames the entry point of a compiled SPIR-V module in place.

GLSL always names its entry point "main"; the upscaler's compute shaders
are loaded with the entry point "CS", which is what the upscaler's
pipelines ask for. Usage: spirv_entry_point.py FILE NAME
"""
import struct
import sys

OP_ENTRY_POINT = 15


def literal(text):
    data = text.encode("utf-8") + b"\0"
    data += b"\0" * (-len(data) % 4)
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


def literal_words(words, start):
    """The number of words of the nul-terminated string starting at `start`."""
    count = 0
    while True:
        word = words[start + count]
        count += 1
        if any(((word >> shift) & 0xFF) == 0 for shift in (0, 8, 16, 24)):
            return count


def rename(words, name):
    out = words[:5]
    index = 5
    renamed = 0
    while index < len(words):
        count = words[index] >> 16
        opcode = words[index] & 0xFFFF
        if count == 0:
            raise ValueError("malformed instruction at word %d" % index)
        instruction = words[index:index + count]
        if opcode == OP_ENTRY_POINT:
            length = literal_words(instruction, 3)
            instruction = instruction[:3] + literal(name) + instruction[3 + length:]
            instruction[0] = (len(instruction) << 16) | opcode
            renamed += 1
        out += instruction
        index += count
    if renamed != 1:
        raise ValueError("expected one entry point, found %d" % renamed)
    return out


def main():
    path, name = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    words = list(struct.unpack("<%dI" % (len(data) // 4), data))
    if words[0] != 0x07230203:
        sys.exit("%s: not a little-endian SPIR-V module" % path)
    words = rename(words, name)
    with open(path, "wb") as f:
        f.write(struct.pack("<%dI" % len(words), *words))


if __name__ == "__main__":
    main()
