#!/usr/bin/python3
"""Write the LSTM network fixtures for the engine tests.

lstm_golden.json: a random 2 -> 20 LSTM + dense model (PyTorch's default
initialisation scaled by 4 so that the gates saturate and the cell state
matters), a conditioning value and 256 network input samples (a shaped 440 Hz
tone with noise); "output" is PyTorch's x + lin(h) from zero state.

lstm_gate_probe.json: a model whose only non-zero LSTM weights and biases are
the cell-candidate block (rows 40-59 of PyTorch's input/forget/candidate/output
layout); the input, forget and output gates sit at sigmoid(0) = 0.5. A loader
that moves the candidate block to any other gate gives a different output.

Both are made by PyTorch from fixed seeds; the tool also checks that the
numpy reproduction of the application's layer layout matches PyTorch.

Usage: /usr/bin/python3 tools/amp/make_fixtures.py [--out tests/engine/dsp/fixtures]
"""

import argparse
import json
import os
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ampmodel  # noqa: E402
from train_amp import AmpNet  # noqa: E402

GOLDEN_SEED = 4101
PROBE_SEED = 4102
LENGTH = 256


def network_input(seed):
    rng = np.random.default_rng(seed)
    n = np.arange(LENGTH + 64)
    di = 0.6 * np.sin(2 * np.pi * 440 * n / 48000) + 0.05 * rng.standard_normal(len(n))
    return ampmodel.shape(di.astype(np.float32))[64:]


def torch_output(net, x, cond):
    inp = torch.stack([torch.from_numpy(x), torch.full((len(x),), float(cond))], dim=-1)[None]
    with torch.no_grad():
        out, _ = net(inp)
    return out[0].numpy().astype(np.float32)


def fixture(net, x, cond):
    sd = {k: v.detach().numpy() for k, v in net.state_dict().items()}
    y = torch_output(net, x, cond)
    check = ampmodel.Network(sd).run(x[None], np.array([cond], dtype=np.float32))[0]
    err = float(np.max(np.abs(check - y)))
    if err > 1e-5:
        raise SystemExit(f"numpy reproduction differs from PyTorch by {err}")
    obj = {
        "model": ampmodel.model_object(sd),
        "cond": ampmodel._short(cond),
        "input": [ampmodel._short(v) for v in x],
        "output": [ampmodel._short(v) for v in y],
    }
    return obj, err


def wrong_order_error(net, x, cond):
    """Largest output change when the candidate block is swapped with the output gate."""
    sd = {k: v.detach().numpy().copy() for k, v in net.state_dict().items()}
    swap = np.concatenate([np.arange(0, 40), np.arange(60, 80), np.arange(40, 60)])
    for key in ("rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0"):
        sd[key] = sd[key][swap]
    wrong = ampmodel.Network(sd).run(x[None], np.array([cond], dtype=np.float32))[0]
    return float(np.max(np.abs(wrong - torch_output(net, x, cond))))


def write_json(path, obj):
    with open(path, "w") as f:
        json.dump(obj, f, separators=(",", ":"))
        f.write("\n")


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "tests", "engine", "dsp", "fixtures"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    torch.set_num_threads(1)

    torch.manual_seed(GOLDEN_SEED)
    golden = AmpNet()
    with torch.no_grad():
        for p in golden.rec.parameters():
            p.mul_(4.0)
        golden.lin.weight.mul_(2.0)
    x = network_input(GOLDEN_SEED)
    obj, err = fixture(golden, x, 0.7)
    write_json(os.path.join(args.out, "lstm_golden.json"), obj)
    print(f"lstm_golden.json: numpy vs PyTorch {err:.2e}")

    torch.manual_seed(PROBE_SEED)
    probe = AmpNet()
    with torch.no_grad():
        for name, p in probe.rec.named_parameters():
            scale = 3.0 if name.startswith("weight") else 1.0
            block = p[40:60].clone() * scale
            p.zero_()
            p[40:60] = block
        probe.lin.weight.mul_(3.0)
    x = network_input(PROBE_SEED)
    obj, err = fixture(probe, x, 0.3)
    write_json(os.path.join(args.out, "lstm_gate_probe.json"), obj)
    print(f"lstm_gate_probe.json: numpy vs PyTorch {err:.2e}, "
          f"candidate/output swapped changes the output by up to {wrong_order_error(probe, x, 0.3):.3f}")


if __name__ == "__main__":
    main()
