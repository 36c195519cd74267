#!/usr/bin/python3
"""Fails when a built file holds an instruction that its function may not use.

Code outside the CPU tiers must run on a plain SSE4.1 processor: no VEX/EVEX
encoding, no ymm/zmm/mask register, no FMA. Each tier's code is recognised by
its symbols (its kernels' namespace, or IsaTier 3, 4 or 5 among the template
arguments, printed by the demangler as (keldane_neural::IsaTier)3) and may use
what its processors have, nothing more. A new tier adds one row to TIERS.

    objdump_scan.py [--objdump PATH] FILE...
    objdump_scan.py --self-test
"""

import re
import subprocess
import sys

# Instruction classes, from the weakest to the strongest.
VEX = "VEX"          # VEX-encoded 128-bit and scalar (AVX)
VEX256 = "VEX-256"   # ymm floating point, 128-bit lane moves (AVX)
FMA = "FMA"
F16C = "F16C"
AVX2 = "AVX2"        # ymm integer, permutes across lanes, register broadcasts, gathers
AVX512 = "AVX-512"   # zmm, mask registers, xmm/ymm16-31, EVEX-only mnemonics

# (name, symbol pattern, instruction classes its functions may use)
TIERS = [
    ("avx", r"kernels::avx::|IsaTier\)3\b|IsaTier::Avx\b", {VEX, VEX256}),
    ("avx2", r"kernels::avx2::|IsaTier\)4\b|IsaTier::Avx2\b", {VEX, VEX256, FMA, F16C, AVX2}),
    ("avx512", r"kernels::avx512::|IsaTier\)5\b|IsaTier::Avx512\b", {VEX, VEX256, FMA, F16C, AVX2, AVX512}),
]

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+(\S+)\s*(.*)$")
YMM = re.compile(r"%ymm\d+")
AVX512_REGISTER = re.compile(r"%zmm\d+|%k[0-7]\b|%[xy]mm(1[6-9]|2\d|3[01])\b|\{%k[0-7]\}")
# Mnemonics that begin with "v" but are not VEX/EVEX vector instructions.
NOT_VECTOR = {"verr", "verw", "vmcall", "vmlaunch", "vmresume", "vmxoff", "vmxon", "vmread", "vmwrite",
              "vmptrld", "vmptrst", "vmclear", "vmfunc", "vmrun", "vmload", "vmsave", "vmmcall"}
# Integer-looking "vp" mnemonics that AVX has in 256 bits.
AVX_VP_256 = {"vptest", "vpermilps", "vpermilpd"}
AVX2_ONLY = re.compile(r"^(vperm(d|q|ps|pd|2i128|t2|i2)|vinserti128|vextracti128|vpbroadcast|vgather|vpgather"
                       r"|vpmaskmov|vps[lr]lv|vpsrav|vpblendd|vbroadcasti128)")
AVX512_ONLY = re.compile(r"^(k[a-z]+|v.*(32x4|64x2|32x8|64x4)$|vpermt2|vpermi2|vpternlog|vrcp14|vrsqrt14|vrndscale"
                         r"|vcompress|vexpand|vfixupimm|vgetexp|vgetmant|vscalef|vprol|vpror|vpmov[a-z]*[bwdq]$"
                         r"|vcvt[a-z]*2u|vcvtu|vreduce|vrange|vfpclass|vpconflict|vplzcnt|vpabsq|vpmaxsq|vpminsq)")


def instruction_class(mnemonic, operands):
    """The class an instruction needs, or None for plain SSE/x86 code."""
    name = mnemonic.split(".")[0]
    if AVX512_REGISTER.search(operands):
        return AVX512
    is_vector = name.startswith("v") and name not in NOT_VECTOR
    if name.startswith("k") and re.match(r"^k(mov|and|or|xor|not|shift|test|add|unpck)", name):
        return AVX512
    if not is_vector:
        return AVX2 if YMM.search(operands) else None
    if AVX512_ONLY.match(name):
        return AVX512
    if "fmadd" in name or "fmsub" in name or "fnmadd" in name or "fnmsub" in name:
        return FMA
    if name in ("vcvtph2ps", "vcvtps2ph"):
        return F16C
    if AVX2_ONLY.match(name):
        return AVX2
    if YMM.search(operands):
        if name.startswith("vp") and name not in AVX_VP_256:
            return AVX2
        if name in ("vbroadcastss", "vbroadcastsd") and operands.startswith("%xmm"):
            return AVX2
        return VEX256
    return VEX


def allowed_for(function):
    """(tier name, allowed classes) for a function symbol; portable code has none."""
    for name, pattern, allowed in TIERS:
        if re.search(pattern, function):
            return name, allowed
    return "portable", set()


def scan(lines):
    """Returns (offences, functions seen) for objdump -d -C output lines."""
    offences, function, functions = [], "?", 0
    tier, allowed = "portable", set()
    for line in lines:
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
            tier, allowed = allowed_for(function)
            functions += 1
            continue
        m = INSTRUCTION.match(line)
        if not m:
            continue
        needed = instruction_class(m.group(1), m.group(2))
        if needed and needed not in allowed:
            offences.append("%s in %s code: %s in %s" % (needed, tier, line.strip(), function))
    return offences, functions


def self_test():
    cases = [
        # (function, instruction, offence expected)
        ("keldane_neural::lstm::kernels::baseline::lstmCellForward<1, 8, false, float>(...)", "mulps  %xmm0,%xmm1", False),
        ("keldane_neural::lstm::kernels::baseline::lstmCellForward<1, 8, false, float>(...)", "vfmadd231ps %xmm2,%xmm3,%xmm4", True),
        ("shared()", "vmovups %ymm0,(%rdi)", True),
        ("shared()", "vzeroupper", True),
        ("shared()", "verw   (%rax)", False),
        ("void keldane_neural::lstm::kernels::avx::lstmCellForward<1, 16, false, float>(...)", "vmulps %ymm1,%ymm2,%ymm3", False),
        ("void keldane_neural::lstm::kernels::avx::lstmCellForward<1, 16, false, float>(...)", "vbroadcastss (%rax),%ymm1", False),
        ("void keldane_neural::lstm::kernels::avx::lstmCellForward<1, 16, false, float>(...)", "vbroadcastss %xmm0,%ymm1", True),
        ("void keldane_neural::lstm::kernels::avx::lstmCellForward<1, 16, false, float>(...)", "vfmadd231ps %ymm2,%ymm3,%ymm4", True),
        ("void keldane_neural::lstm::kernels::avx::lstmCellForward<1, 16, false, float>(...)", "vpaddd %ymm2,%ymm3,%ymm4", True),
        ("void keldane_neural::lstm::kernels::avx::lstmCellForward<1, 16, false, float>(...)", "vpaddd %xmm2,%xmm3,%xmm4", False),
        ("void keldane_neural::lstm::kernels::avx::lstmCellForward<1, 16, false, float>(...)", "vcvtps2ph $0x4,%ymm0,%xmm1", True),
        ("keldane_neural::lstm::LstmModel<1, 16, 1, (keldane_neural::IsaTier)3, false, false>::process(float const*, float*, int)", "vaddss %xmm0,%xmm1,%xmm1", False),
        ("keldane_neural::lstm::LstmModel<1, 16, 1, (keldane_neural::IsaTier)3, false, false>::process(float const*, float*, int)", "vaddps %zmm0,%zmm1,%zmm1", True),
        ("void keldane_neural::lstm::kernels::avx2::lstmCellForward<1, 16, false, float>(...)", "vfmadd231ps %ymm2,%ymm3,%ymm4", False),
        ("void keldane_neural::lstm::kernels::avx2::lstmCellForward<1, 16, false, float>(...)", "vcvtph2ps (%rax),%ymm1", False),
        ("void keldane_neural::lstm::kernels::avx2::lstmCellForward<1, 16, false, float>(...)", "vaddps %zmm0,%zmm1,%zmm1", True),
        ("void keldane_neural::lstm::kernels::avx512::lstmCellForward<1, 16, false, float>(...)", "vfmadd231ps %zmm0,%zmm1,%zmm2{%k1}", False),
        ("void keldane_neural::lstm::kernels::avx512::lstmCellForward<1, 16, false, float>(...)", "kmovw  %eax,%k1", False),
        ("shared()", "kmovw  %eax,%k1", True),
    ]
    for function, instruction, expected in cases:
        offences, functions = scan(["0000000000001000 <%s>:" % function, "    1000:\t%s" % instruction])
        assert functions == 1, functions
        assert bool(offences) == expected, (function, instruction, offences)
    print("self-test passed (%d cases)" % len(cases))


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
            print("%s: %d instruction(s) beyond what their code may use" % (path, len(offences)))
            failed = True
        else:
            print("%s: %d functions, clean" % (path, functions))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
