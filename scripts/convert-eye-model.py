#!/usr/bin/env python3
"""Turns a landmark model of the face engine (a TF.js graph: the eye-contour model
models/iris/iris.json + iris.bin, or the face mesh models/facemesh/facemesh.json + .bin) into the
network file the engine embeds (src/imaging/core/EyeNet.h reads it).

    convert-eye-model.py GRAPH.json OUT.net

Layout, little-endian 32-bit words: "ZRVNET1\\n", input height, width, channels, layer count,
output count and the output tensor ids; then per layer its kind, two input tensor ids (-1: none),
its output height, width, channels, six parameters, the number of floats that follow and the
floats. Tensor 0 is the input, layer i makes tensor i + 1. Convolution weights are laid out as
rows of output channels (tap by tap, input channel by input channel), padded with zeros to a
multiple of 8 output channels, bias (and PReLU slopes) padded the same way.
"""
import base64
import json
import os
import struct
import sys

CONV, DEPTHWISE, ADD, PRELU, MAXPOOL, PAD_CHANNELS, CONCAT, SIGMOID = 1, 2, 3, 4, 5, 6, 7, 8
LANES = 8


def load(graph_path):
    with open(graph_path) as f:
        graph = json.load(f)
    blob = b''
    consts = {}
    for group in graph['weightsManifest']:
        base = os.path.dirname(graph_path)
        data = b''.join(open(os.path.join(base, p), 'rb').read() for p in group['paths'])
        offset = 0
        for w in group['weights']:
            count = 1
            for d in w['shape']:
                count *= d
            stored = w['dtype']
            if w.get('quantization'):
                # Weights stored as half floats are widened again, exactly, as TF.js does.
                if w['quantization'].get('dtype') != 'float16' or w['dtype'] != 'float32':
                    sys.exit('quantised weights are not read: ' + w['name'])
                stored = 'float16'
            code, size = {'float32': ('f', 4), 'int32': ('i', 4), 'float16': ('e', 2)}[stored]
            consts[w['name']] = (w['shape'], list(struct.unpack_from('<%d%s' % (count, code), data, offset)))
            offset += size * count
    return graph['modelTopology']['node'], consts


def attr_text(node, key):
    return base64.b64decode(node['attr'][key]['s']).decode()


def attr_ints(node, key):
    return [int(v) for v in node['attr'][key]['list']['i']]


def padded(values, rows, cols):
    """values as rows x cols, each row padded with zeros to a multiple of LANES."""
    width = (cols + LANES - 1) // LANES * LANES
    out = []
    for r in range(rows):
        out += values[r * cols:(r + 1) * cols] + [0.0] * (width - cols)
    return out


def convert(graph_path, out_path):
    nodes, consts = load(graph_path)
    ids = {}
    shapes = {}
    layers = []

    def add(name, kind, inputs, shape, params, floats):
        layers.append((kind, inputs, shape, params, floats))
        ids[name] = len(layers)
        shapes[name] = shape

    inputs = [n for n in nodes if n['op'] == 'Placeholder']
    if len(inputs) != 1:
        sys.exit('one input expected')
    dims = [int(d['size']) for d in inputs[0]['attr']['shape']['shape']['dim']]
    ids[inputs[0]['name']] = 0
    shapes[inputs[0]['name']] = tuple(dims[1:])
    output_name = None
    for n in nodes:
        op, name, ins = n['op'], n['name'], n.get('input', [])
        if op in ('Const', 'Placeholder'):
            continue
        if op in ('Identity', 'Reshape'):
            # The outputs' reshapes only flatten a 1 x 1 x C tensor: the same floats.
            if op == 'Reshape' and shapes[ins[0]][:2] != (1, 1):
                sys.exit('reshape not read: ' + name)
            ids[name], shapes[name] = ids[ins[0]], shapes[ins[0]]
            if op == 'Identity':
                output_name = name
            continue
        h, w, c = shapes[ins[0]]
        if op == '_FusedConv2D':
            fused = [base64.b64decode(s).decode() for s in n['attr']['fused_ops']['list']['s']]
            if fused not in (['BiasAdd'], ['BiasAdd', 'Prelu']):
                sys.exit('fused ops not read: %s' % fused)
            (kh, kw, cin, cout), weights = consts[ins[1]]
            bias = consts[ins[2]][1]
            stride = attr_ints(n, 'strides')[1]
            if attr_ints(n, 'dilations') != [1, 1, 1, 1] or cin != c:
                sys.exit('convolution not read: ' + name)
            if attr_text(n, 'padding') == 'SAME':
                oh, ow = (h + stride - 1) // stride, (w + stride - 1) // stride
                pad_top = max((oh - 1) * stride + kh - h, 0) // 2
                pad_left = max((ow - 1) * stride + kw - w, 0) // 2
            else:
                oh, ow = (h - kh) // stride + 1, (w - kw) // stride + 1
                pad_top = pad_left = 0
            floats = padded(weights, kh * kw * cin, cout) + padded(bias, 1, cout)
            prelu = len(fused) == 2
            if prelu:
                floats += padded(consts[ins[3]][1], 1, cout)
            add(name, CONV, (ids[ins[0]], -1), (oh, ow, cout), (kh, kw, stride, pad_top, pad_left, int(prelu)),
                floats)
        elif op == 'DepthwiseConv2dNative':
            (kh, kw, cin, mult), weights = consts[ins[1]]
            strides = attr_ints(n, 'strides')
            stride = strides[1]
            if (kh, kw, mult) != (3, 3, 1) or attr_text(n, 'padding') != 'SAME' or strides != [1, stride, stride, 1] or \
                    stride not in (1, 2):
                sys.exit('depthwise convolution not read: ' + name)
            oh, ow = (h + stride - 1) // stride, (w + stride - 1) // stride
            pad_top = max((oh - 1) * stride + 3 - h, 0) // 2
            pad_left = max((ow - 1) * stride + 3 - w, 0) // 2
            add(name, DEPTHWISE, (ids[ins[0]], -1), (oh, ow, c), (3, 3, stride, pad_top, pad_left, 0), weights)
        elif op == 'AddV2':
            if shapes[ins[1]] != (h, w, c):
                sys.exit('add of unlike shapes: ' + name)
            add(name, ADD, (ids[ins[0]], ids[ins[1]]), (h, w, c), (0,) * 6, [])
        elif op == 'Prelu':
            add(name, PRELU, (ids[ins[0]], -1), (h, w, c), (0,) * 6, consts[ins[1]][1])
        elif op == 'MaxPool':
            if attr_ints(n, 'ksize') != [1, 2, 2, 1] or attr_ints(n, 'strides') != [1, 2, 2, 1] or attr_text(n, 'padding') != 'VALID':
                sys.exit('pooling not read: ' + name)
            add(name, MAXPOOL, (ids[ins[0]], -1), (h // 2, w // 2, c), (2, 2, 2, 0, 0, 0), [])
        elif op == 'Pad':
            pads = consts[ins[1]][1]
            if any(pads[:6]):
                sys.exit('padding other than of channels: ' + name)
            add(name, PAD_CHANNELS, (ids[ins[0]], -1), (h, w, c + pads[6] + pads[7]), (pads[6], pads[7], 0, 0, 0, 0), [])
        elif op == 'ConcatV2':
            axis = consts[ins[2]][1][0]
            h2, w2, c2 = shapes[ins[1]]
            if axis not in (3, -1) or (h2, w2) != (h, w):
                sys.exit('concatenation not read: ' + name)
            add(name, CONCAT, (ids[ins[0]], ids[ins[1]]), (h, w, c + c2), (0,) * 6, [])
        elif op == 'Sigmoid':
            add(name, SIGMOID, (ids[ins[0]], -1), (h, w, c), (0,) * 6, [])
        else:
            sys.exit('operation not read: %s (%s)' % (op, name))

    # The eye-contour model: output 0 the whole output (eye and brow contour points, then the
    # iris), output 1 the contour points alone, which need only the trunk and the contour branch.
    # The face mesh: output 0 the mesh's points, output 1 the face flag.
    contour = [name for name in ids if name.endswith('conv_eyes_contours_and_brows/BiasAdd')]
    mesh = [name for name in ids if name.endswith('output_mesh/Reshape')]
    flag = [name for name in ids if name.endswith('output_faceflag/Reshape')]
    if output_name is not None and len(contour) == 1:
        outputs = [ids[output_name], ids[contour[0]]]
    elif len(mesh) == 1 and len(flag) == 1:
        outputs = [ids[mesh[0]], ids[flag[0]]]
    else:
        sys.exit('outputs not found')

    with open(out_path, 'wb') as f:
        f.write(b'ZRVNET1\n')
        f.write(struct.pack('<5I', *shapes[inputs[0]['name']], len(layers), len(outputs)))
        f.write(struct.pack('<%dI' % len(outputs), *outputs))
        for kind, (a, b), shape, params, floats in layers:
            f.write(struct.pack('<I2i3I6II', kind, a, b, *shape, *params, len(floats)))
            f.write(struct.pack('<%df' % len(floats), *floats))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: convert-eye-model.py GRAPH.json OUT.net')
    convert(sys.argv[1], sys.argv[2])
