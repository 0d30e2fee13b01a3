"""Even levels across the library: every example sounds at the same
loudness through the built-in synthesizer and the default SoundFont.

The balance inside an example comes from its description (the kit's
balance in drums.py, the band's channel volumes in bands.py). What is left,
the example's level as a whole, is set here: a trim in dB for each example,
written as the expression controller (CC 11) of every channel it uses. The
trims are measured, not guessed: tools/examples/calibrate_levels.py runs the
library level test, which renders every example and reads its loudness, and
moves each trim by what it misses the target.
"""

TARGET_LUFS = -34.0  # the library level test's target
HEADROOM_DB = 4.0    # a trim of 0 dB leaves this much room for a quiet example

# dB by slot ("C01", "D13", "S06" ...); an example not named here has 0.
TRIM_DB = {
    "C01": 2.1,
    "C02": 2.3,
    "C03": 1.0,
    "C04": 2.4,
    "C05": 1.5,
    "C06": 1.0,
    "C07": 2.3,
    "C08": 2.6,
    "C09": 3.8,
    "C10": 3.8,
    "C11": 3.7,
    "C12": 2.6,
    "C13": 3.3,
    "C14": 4.0,
    "C15": 2.3,
    "C16": 2.0,
    "C17": 3.2,
    "C18": 2.6,
    "C19": -0.5,
    "C20": -2.3,
    "C21": -1.6,
    "C22": -0.4,
    "C23": -0.7,
    "C25": -1.5,
    "C26": -0.2,
    "C27": 2.1,
    "D02": -0.4,
    "D03": 0.2,
    "D04": 4.0,
    "D05": 0.9,
    "D06": 0.7,
    "D07": 1.0,
    "D08": -2.2,
    "D10": 3.0,
    "D11": 4.0,
    "D12": 4.0,
    "D13": 3.8,
    "D14": 1.0,
    "D15": 3.7,
    "D16": 0.7,
    "D17": 1.3,
    "D18": 3.7,
    "D19": -2.2,
    "D20": -2.6,
    "D21": 2.7,
    "D22": -0.2,
    "D23": -1.1,
    "D24": 1.6,
    "D25": 0.5,
    "D26": 2.7,
    "D27": 2.6,
    "D28": 0.3,
    "D29": -1.3,
    "D30": 0.8,
    "D31": 3.7,
    "D32": -0.7,
    "D33": -0.4,
    "D34": 0.9,
    "S01": 1.1,
    "S02": 1.3,
    "S03": 0.7,
    "S04": 0.5,
    "S05": -3.3,
    "S06": 1.4,
    "S07": 1.7,
    "S08": -3.8,
    "S09": -1.3,
    "S10": -3.3,
    "S11": -1.2,
    "S12": -0.2,
    "S13": -0.5,
    "S14": -4.1,
    "S15": 1.3,
}


def expression(kind, slot):
    """CC 11 value for an example's trim."""
    trim = TRIM_DB.get(f"{kind}{slot:02d}", 0.0)
    value = round(127 * 10 ** ((trim - HEADROOM_DB) / 40))
    return max(1, min(127, value))
