#version 430 core
// BC5 (RGTC2) encoding of a two-channel 8-bit texture: one invocation per 4 x 4 block, written as
// one rgba32ui texel holding the BC4 block of the first channel (r, g) and of the second (b, a).
//
// Per channel the palette mode follows whether the block reaches byte 0 or 255, the endpoints are
// refined by Newton steps on the squared error against the nearest palette steps, and each texel
// then takes the index of its nearest palette value (ties to the lower index). Decoders and the
// remote service rebuild exactly this layout, so the arithmetic is kept `precise`: no fused or
// reordered operations that would move a truncated endpoint by one.
#define WORK_GROUP_SIZE 32
#define BLOCK_SIZE 16
#define NUM_PIXELS_PER_BLOCK 16
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

uniform sampler2D tex;
layout(rgba32ui, binding = 0) writeonly uniform uimage2D result_img;

struct Block {
    uint red_0;       // endpoint 0, byte
    uint red_1;       // endpoint 1, byte
    uint indices[6];  // entry n: bits 8n to 8n + 7 of the 48-bit index field
};

const Block ZERO_BLOCK = Block(0u, 0u, uint[6](0u, 0u, 0u, 0u, 0u, 0u));

// Step weights of the refinement: C_i weighs the lower endpoint, D_i the upper one.
const float pC6[6] = float[6](5.0 / 5.0, 4.0 / 5.0, 3.0 / 5.0, 2.0 / 5.0, 1.0 / 5.0, 0.0 / 5.0);
const float pD6[6] = float[6](0.0 / 5.0, 1.0 / 5.0, 2.0 / 5.0, 3.0 / 5.0, 4.0 / 5.0, 5.0 / 5.0);
const float pC8[8] = float[8](7.0 / 7.0, 6.0 / 7.0, 5.0 / 7.0, 4.0 / 7.0, 3.0 / 7.0, 2.0 / 7.0, 1.0 / 7.0, 0.0 / 7.0);
const float pD8[8] = float[8](0.0 / 7.0, 1.0 / 7.0, 2.0 / 7.0, 3.0 / 7.0, 4.0 / 7.0, 5.0 / 7.0, 6.0 / 7.0, 7.0 / 7.0);

float stepWeightC(uint steps, uint i) { return steps == 6u ? pC6[i] : pC8[i]; }
float stepWeightD(uint steps, uint i) { return steps == 6u ? pD6[i] : pD8[i]; }

// Refines the endpoints (start <= end) of `steps` = 6 or 8 evenly spaced palette steps.
void OptimizeAlpha(out float pX, out float pY, float pPoints[NUM_PIXELS_PER_BLOCK], uint cSteps) {
    precise float fX = 1.0;
    precise float fY = 0.0;
    if (cSteps == 8u) {
        for (uint i = 0u; i < NUM_PIXELS_PER_BLOCK; ++i) {
            if (pPoints[i] < fX) fX = pPoints[i];
            if (pPoints[i] > fY) fY = pPoints[i];
        }
    } else {
        // The fixed 0 and 1 of the six-value palette take the extreme bytes.
        for (uint i = 0u; i < NUM_PIXELS_PER_BLOCK; ++i) {
            if (pPoints[i] > 0.0 && pPoints[i] < 1.0) {
                if (pPoints[i] < fX) fX = pPoints[i];
                if (pPoints[i] > fY) fY = pPoints[i];
            }
        }
        if (fX == fY) fY = 1.0;
    }

    const float fSteps = float(cSteps - 1u);
    for (uint iteration = 0u; iteration < 8u; ++iteration) {
        if ((fY - fX) < (1.0 / 256.0)) break;

        precise float fScale = fSteps / (fY - fX);

        precise float pSteps[8];
        for (uint i = 0u; i < cSteps; ++i) pSteps[i] = stepWeightC(cSteps, i) * fX + stepWeightD(cSteps, i) * fY;
        if (cSteps == 6u) {
            pSteps[6] = 0.0;
            pSteps[7] = 1.0;
        }

        precise float dX = 0.0;
        precise float dY = 0.0;
        precise float d2X = 0.0;
        precise float d2Y = 0.0;
        for (uint iPoint = 0u; iPoint < NUM_PIXELS_PER_BLOCK; ++iPoint) {
            precise float fDot = (pPoints[iPoint] - fX) * fScale;
            uint iStep;
            if (fDot <= 0.0) {
                iStep = (cSteps == 6u && pPoints[iPoint] <= fX * 0.5) ? 6u : 0u;
            } else if (fDot >= fSteps) {
                iStep = (cSteps == 6u && pPoints[iPoint] >= (fY + 1.0) * 0.5) ? 7u : (cSteps - 1u);
            } else {
                iStep = uint(fDot + 0.5);
            }
            if (iStep < cSteps) {
                // Values on the fixed 0 or 1 of the six-value palette do not pull the endpoints.
                precise float fDiff = pSteps[iStep] - pPoints[iPoint];
                const float c = stepWeightC(cSteps, iStep);
                const float d = stepWeightD(cSteps, iStep);
                dX += c * fDiff;
                d2X += c * c;
                dY += d * fDiff;
                d2Y += d * d;
            }
        }

        if (d2X > 0.0) fX -= dX / d2X;
        if (d2Y > 0.0) fY -= dY / d2Y;
        if (fX > fY) {
            const float f = fX;
            fX = fY;
            fY = f;
        }
        if ((dX * dX < (1.0 / 64.0)) && (dY * dY < (1.0 / 64.0))) break;
    }

    pX = clamp(fX, 0.0, 1.0);
    pY = clamp(fY, 0.0, 1.0);
}

void FindEndPointsBC4U(float theTexelsU[NUM_PIXELS_PER_BLOCK], inout uint endpointU_0, inout uint endpointU_1) {
    float fBlockMin = theTexelsU[0];
    float fBlockMax = theTexelsU[0];
    for (uint i = 0u; i < BLOCK_SIZE; ++i) {
        if (theTexelsU[i] < fBlockMin) {
            fBlockMin = theTexelsU[i];
        } else if (theTexelsU[i] > fBlockMax) {
            fBlockMax = theTexelsU[i];
        }
    }

    float fStart;
    float fEnd;
    if (fBlockMin == 0.0 || fBlockMax == 1.0) {
        // The block reaches byte 0 or 255: six interpolated values plus the exact 0 and 1.
        OptimizeAlpha(fStart, fEnd, theTexelsU, 6u);
        precise float start255 = fStart * 255.0;
        precise float end255 = fEnd * 255.0;
        endpointU_0 = uint(start255);
        endpointU_1 = uint(end255);
    } else {
        OptimizeAlpha(fStart, fEnd, theTexelsU, 8u);
        precise float start255 = fStart * 255.0;
        precise float end255 = fEnd * 255.0;
        endpointU_0 = uint(end255);
        endpointU_1 = uint(start255);
    }
}

// The BC4 unsigned palette of a block's endpoints; the mode follows red_0 > red_1 as in any decoder.
float DecodeFromIndex(Block block, uint index) {
    precise float e0 = float(block.red_0) / 255.0;
    precise float e1 = float(block.red_1) / 255.0;
    if (index == 0u) return e0;
    if (index == 1u) return e1;
    precise float value;
    if (block.red_0 > block.red_1) {
        value = (float(8u - index) * e0 + float(index - 1u) * e1) / 7.0;
    } else {
        if (index == 6u) return 0.0;
        if (index == 7u) return 1.0;
        value = (float(6u - index) * e0 + float(index - 1u) * e1) / 5.0;
    }
    return value;
}

// Writes a 3-bit index; one that crosses a byte keeps its low bits in the lower byte.
void SetIndex(inout Block block, uint offset, uint index) {
    const uint bit = offset * 3u;
    const uint byteOffset = bit / 8u;
    const uint bitOffset = bit % 8u;
    block.indices[byteOffset] = (block.indices[byteOffset] & ~(0x7u << bitOffset) | (index << bitOffset)) & 0xFFu;
    if (bitOffset > 5u) {
        const uint high = 8u - bitOffset;
        block.indices[byteOffset + 1u] = (block.indices[byteOffset + 1u] & ~(0x7u >> high)) | (index >> high);
    }
}

void FindClosestUNORM(inout Block block, float theTexelsU[NUM_PIXELS_PER_BLOCK]) {
    float rGradient[8];
    for (uint i = 0u; i < 8u; ++i) rGradient[i] = DecodeFromIndex(block, i);

    for (uint i = 0u; i < NUM_PIXELS_PER_BLOCK; ++i) {
        uint uBestIndex = 0u;
        float fBestDelta = 100000.0;
        for (uint uIndex = 0u; uIndex < 8u; ++uIndex) {
            precise float fCurrentDelta = abs(rGradient[uIndex] - theTexelsU[i]);
            if (fCurrentDelta < fBestDelta) {
                uBestIndex = uIndex;
                fBestDelta = fCurrentDelta;
            }
        }
        SetIndex(block, i, uBestIndex);
    }
}

void D3DXEncodeBC4U(float theTexelsU[NUM_PIXELS_PER_BLOCK], inout Block block) {
    FindEndPointsBC4U(theTexelsU, block.red_0, block.red_1);
    FindClosestUNORM(block, theTexelsU);
}

void D3DXEncodeBC5U(float texelsU[NUM_PIXELS_PER_BLOCK], float texelsV[NUM_PIXELS_PER_BLOCK],
                    inout Block blockU, inout Block blockV) {
    D3DXEncodeBC4U(texelsU, blockU);
    D3DXEncodeBC4U(texelsV, blockV);
}

// The source's bytes as exactly k / 255, whatever float the platform's fetch made of byte k.
float byteValue(float fetched) {
    return float(uint(round(clamp(fetched, 0.0, 1.0) * 255.0))) / 255.0;
}

void main() {
    const ivec2 blockPos = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(blockPos, imageSize(result_img)))) return;

    // Four 2 x 2 gathers per channel, each centred on the shared corner of its quad, so that the
    // footprint is the quad whose first texel is (4 bx + 2a, 4 by + 2b).
    const vec2 texSize = vec2(textureSize(tex, 0));
    float texelsU[NUM_PIXELS_PER_BLOCK];
    float texelsV[NUM_PIXELS_PER_BLOCK];
    for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < 2; ++a) {
            const vec2 uv = (vec2(blockPos * 4) + vec2(1 + 2 * a, 1 + 2 * b)) / texSize;
            const vec4 u = textureGather(tex, uv, 0);
            const vec4 v = textureGather(tex, uv, 1);
            // Gather order: (i0, j1), (i1, j1), (i1, j0), (i0, j0).
            const int k00 = 2 * a + 4 * (2 * b);
            texelsU[k00] = byteValue(u.w);
            texelsU[k00 + 1] = byteValue(u.z);
            texelsU[k00 + 4] = byteValue(u.x);
            texelsU[k00 + 5] = byteValue(u.y);
            texelsV[k00] = byteValue(v.w);
            texelsV[k00 + 1] = byteValue(v.z);
            texelsV[k00 + 4] = byteValue(v.x);
            texelsV[k00 + 5] = byteValue(v.y);
        }
    }

    Block blockU = ZERO_BLOCK;
    Block blockV = ZERO_BLOCK;
    D3DXEncodeBC5U(texelsU, texelsV, blockU, blockV);

    const uvec4 texel = uvec4(
        blockU.red_0 | (blockU.red_1 << 8) | (blockU.indices[0] << 16) | (blockU.indices[1] << 24),
        blockU.indices[2] | (blockU.indices[3] << 8) | (blockU.indices[4] << 16) | (blockU.indices[5] << 24),
        blockV.red_0 | (blockV.red_1 << 8) | (blockV.indices[0] << 16) | (blockV.indices[1] << 24),
        blockV.indices[2] | (blockV.indices[3] << 8) | (blockV.indices[4] << 16) | (blockV.indices[5] << 24));
    imageStore(result_img, blockPos, texel);
}
