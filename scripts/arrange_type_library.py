#!/usr/bin/env python3
"""Puts the types of a type library in the order that its users look them up by, and gives types a version.

  arrange_type_library.py INPUT.tlb OUTPUT.tlb NAME[=MAJOR.MINOR]...

The IDL compiler writes an enumeration at the place where a member first uses it, so a control's enumerations
come between its interface and its event interface, and it takes no version for a dispinterface. This rewrites
the library in the MSFT format with its types in the order of the names given (each type of the library named
once), and with the versions given. A type's records stay as they are; what moves is its 100-byte base record,
and every reference to a type of this library is the offset of that record, so each such reference is mapped
to the record's new place: the types' entries in the name and GUID tables, the implemented types, the type
descriptions of the members, and the base interfaces.
"""

import struct
import sys

HEADER_SIZE = 0x54
HELP_DLL_FLAG = 0x100
SEGMENTS = 15
TYPE_INFO, REFERENCES, GUIDS, NAMES, TYPE_DESCRIPTIONS = 0, 3, 5, 7, 9
BASE_SIZE = 100  # a type's base record
BASE_KIND, BASE_NAME, BASE_VERSION, BASE_DATATYPE1 = 0x00, 0x34, 0x38, 0x54
KIND_INTERFACE, KIND_DISPATCH = 3, 4
VT_USERDEFINED = 29


class Library:
    def __init__(self, data):
        self.data = bytearray(data)
        if self.int(0) != 0x5446534D:
            raise SystemExit("not a type library in the MSFT format")
        self.count = self.int(0x20)
        offsets_at = HEADER_SIZE + (4 if self.int(0x14) & HELP_DLL_FLAG else 0)
        offsets = struct.unpack_from("<%di" % self.count, self.data, offsets_at)
        if list(offsets) != [i * BASE_SIZE for i in range(self.count)]:
            raise SystemExit("the types' base records are not in the order of their indices")
        directory = offsets_at + 4 * self.count
        self.segments = [struct.unpack_from("<2i", self.data, directory + 16 * i) for i in range(SEGMENTS)]

    def int(self, at):
        return struct.unpack_from("<i", self.data, at)[0]

    def put(self, at, value):
        struct.pack_into("<i", self.data, at, value)

    def segment(self, which):
        return self.segments[which]

    def base(self, index):
        return self.segment(TYPE_INFO)[0] + index * BASE_SIZE

    def name_of(self, index):
        at = self.segment(NAMES)[0] + self.int(self.base(index) + BASE_NAME)
        length = self.data[at + 8]
        return self.data[at + 12 : at + 12 + length].decode("ascii")

    # Calls remap(at) for each place in a table of records that holds a reference.
    def each_reference(self, remap):
        start, length = self.segment(NAMES)
        at = start
        while at < start + length:
            remap(at)  # the reference of the named type, or -1
            at += 12 + ((self.data[at + 8] + 3) & ~3)
        start, length = self.segment(GUIDS)
        for at in range(start, start + length, 24):
            remap(at + 16)
        start, length = self.segment(REFERENCES)
        for at in range(start, start + length, 16):
            remap(at)
        start, length = self.segment(TYPE_DESCRIPTIONS)
        for at in range(start, start + length, 8):
            if struct.unpack_from("<h", self.data, at)[0] == VT_USERDEFINED:
                remap(at + 4)
        for index in range(self.count):
            if self.int(self.base(index)) & 0xF in (KIND_INTERFACE, KIND_DISPATCH):
                remap(self.base(index) + BASE_DATATYPE1)


def arrange(library, wanted):
    names = [library.name_of(i) for i in range(library.count)]
    order = [name for name, _ in wanted]
    if sorted(order) != sorted(names):
        raise SystemExit("the library holds %s, not %s" % (" ".join(names), " ".join(order)))
    new_index = {names.index(name): position for position, name in enumerate(order)}

    # A reference to a type of this library is its base record's offset; others have a low bit set, or are -1.
    def remap(at):
        reference = library.int(at)
        if reference >= 0 and reference % BASE_SIZE == 0 and reference // BASE_SIZE < library.count:
            library.put(at, new_index[reference // BASE_SIZE] * BASE_SIZE)
        elif reference >= 0 and reference & 3 == 0:
            raise SystemExit("a reference to no type at offset %d" % at)

    library.each_reference(remap)
    bases = [bytes(library.data[library.base(i) : library.base(i) + BASE_SIZE]) for i in range(library.count)]
    for old, base in enumerate(bases):
        at = library.base(new_index[old])
        library.data[at : at + BASE_SIZE] = base
    for position, (_, version) in enumerate(wanted):
        if version is not None:
            major, minor = version
            library.put(library.base(position) + BASE_VERSION, major | minor << 16)


def parse(argument):
    name, _, version = argument.partition("=")
    if not version:
        return name, None
    major, _, minor = version.partition(".")
    return name, (int(major), int(minor or 0))


def main(arguments):
    if len(arguments) < 3:
        raise SystemExit(__doc__)
    with open(arguments[0], "rb") as source:
        library = Library(source.read())
    arrange(library, [parse(argument) for argument in arguments[2:]])
    with open(arguments[1], "wb") as target:
        target.write(library.data)


if __name__ == "__main__":
    main(sys.argv[1:])
