#!/usr/bin/python3
"""Fails when a built engine file holds instructions a plain SSE4.1 processor
cannot run (VEX/EVEX-encoded instructions, ymm/zmm/mask registers, FMA)
outside the tier code, which alone may use them.

Tier code is recognised by its symbols: the kernels of the namespaces
kernels::avx, kernels::avx2 and kernels::avx512, and everything instantiated
for IsaTier 3, 4 or 5 (printed by the demangler as (keldane_neural::IsaTier)3).

    objdump_scan.py [--objdump PATH] FILE...
    objdump_scan.py --self-test
"""

import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+(\S+)\s*(.*)$")
WIDE_REGISTER = re.compile(r"%(ymm|zmm)\d+|%k[0-7]\b")
TIER_SYMBOL = re.compile(r"kernels::avx(2|512)?::|IsaTier\)[345]\b|IsaTier::Avx")
# Mnemonics that begin with "v" but are not VEX/EVEX vector instructions.
NOT_VECTOR = {"verr", "verw", "vmcall", "vmlaunch", "vmresume", "vmxoff", "vmxon", "vmread", "vmwrite",
              "vmptrld", "vmptrst", "vmclear", "vmfunc", "vmrun", "vmload", "vmsave", "vmmcall"}


def offending(mnemonic, operands):
    name = mnemonic.split(".")[0]
    if WIDE_REGISTER.search(operands):
        return "wide register"
    if name.startswith("v") and name not in NOT_VECTOR:
        return "FMA" if "fmadd" in name or "fmsub" in name or "fnm" in name else "VEX/EVEX"
    return None


def scan(lines):
    """Returns (offences, functions seen) for objdump -d -C output lines."""
    offences, function, functions = [], "?", 0
    for line in lines:
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
            functions += 1
            continue
        m = INSTRUCTION.match(line)
        if not m or TIER_SYMBOL.search(function):
            continue
        why = offending(m.group(1), m.group(2))
        if why:
            offences.append("%s: %s in %s" % (why, line.strip(), function))
    return offences, functions


def self_test():
    sample = [
        "0000000000001000 <keldane_neural::lstm::kernels::baseline::lstmCellForward<1, 8, false, float>(...)>:",
        "    1000:\tmulps  %xmm0,%xmm1",
        "    1004:\tvfmadd231ps %xmm2,%xmm3,%xmm4",
        "0000000000002000 <keldane_neural::lstm::kernels::avx2::lstmCellForward<1, 8, false, float>(...)>:",
        "    2000:\tvfmadd231ps %ymm2,%ymm3,%ymm4",
        "0000000000003000 <shared()>:",
        "    3000:\tvmovups %ymm0,(%rdi)",
        "    3004:\tvzeroupper",
        "    3008:\tverw   (%rax)",
    ]
    offences, functions = scan(sample)
    assert functions == 3, functions
    assert len(offences) == 3, offences
    assert offences[0].startswith("FMA") and "baseline" in offences[0]
    print("self-test passed")


def main(argv):
    if argv[1:] == ["--self-test"]:
        self_test()
        return 0
    objdump = "objdump"
    files = argv[1:]
    if files[:1] == ["--objdump"]:
        objdump, files = files[1], files[2:]
    self_test()
    failed = False
    for path in files:
        text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", path], check=True,
                              capture_output=True, text=True).stdout
        offences, functions = scan(text.splitlines())
        if functions == 0:
            print("%s: no functions disassembled" % path)
            failed = True
        for offence in offences[:40]:
            print("%s: %s" % (path, offence))
        if offences:
            print("%s: %d instruction(s) outside tier code need more than SSE4.1" % (path, len(offences)))
            failed = True
        else:
            print("%s: %d functions, clean" % (path, functions))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
