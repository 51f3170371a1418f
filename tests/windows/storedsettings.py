"""Reads the program's settings from a Wine prefix's user.reg and prints or checks them.

Usage: storedsettings.py KEY USER_REG [NAME=EXPECTED]...
Every name and value below HKCU\\Software\\Quillet\\<section "Other"> is scrambled by the
settings cipher with KEY; each NAME must be stored and its value must be the folder EXPECTED
(compared without regard to the kind of slash, a last slash, or case, as Windows compares).
"""
import re
import sys


def main():
    key, user_reg, wanted = sys.argv[1].encode(), sys.argv[2], sys.argv[3:]
    digits = "".join(str(b) for b in key)

    def scramble(text):
        return "".join(format(ord(digits[i % len(digits)]) ^ b, "08b") for i, b in enumerate(text.encode()))

    def unscramble(bits):
        data = bytes(int(bits[i:i + 8], 2) ^ ord(digits[(i // 8) % len(digits)]) for i in range(0, len(bits), 8))
        return data.decode("utf-8", "replace")

    def folder(text):
        return text.replace("\\", "/").rstrip("/").lower()

    section = "[Software\\\\Quillet\\\\" + scramble("Other") + "]"
    values, inside, found = {}, False, False
    with open(user_reg, encoding="utf-8", errors="replace") as reg:
        for line in reg:
            line = line.rstrip("\n")
            if line.startswith("["):
                inside = line.split(" ")[0] == section
                found = found or inside
            elif inside and line.startswith('"'):
                name, _, data = line.partition("=")
                values[name.strip('"')] = data.strip('"')
    if not found:
        print(f"no section {section} in {user_reg}")
        return 1
    ok = True
    for pair in wanted:
        name, _, expected = pair.partition("=")
        data = values.get(scramble(name))
        if data is None or not re.fullmatch("[01]+", data):
            print(f"  {name}: not stored as binary digits ({data!r})")
            ok = False
            continue
        got = unscramble(data)
        print(f"  {name}: {got}")
        ok = ok and folder(got) == folder(expected)
    return 0 if ok else 1


sys.exit(main())
