// SPDX-License-Identifier: Apache-2.0
#include "portable_math/tables.h"

namespace gnsensors::portable_math {

// Supplies the constants that the sine, cosine and arctangents look up by position, so the order
// of the entries is part of their meaning. ReducePayneHanek multiplies the mantissa by seven
// consecutive words of 2/pi to get k and r, and k then picks a multiple of pi/64 from the sine
// table. The largest double has e = 971, so its window starts at word (971 - 2) / 32 = 30 and ends
// at word 36, the last one here. An entry left out still compiles: those after it move up and the
// end of the array is filled with zeros.
const uint32_t kTwoOverPiWords[kTwoOverPiWordCount] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041,
    0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c,
    0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41,
    0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d,
    0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08,
    0x56033046,
};

// The two splits of a row must change together, since tail is the remainder of hi + lo after head,
// not of hi alone. In row 1, hi - head is 0x1.0dd814p-33 and the negative lo brings it down to the
// tail 0x1.0dd813e6ed42fp-33. Where head was rounded up, as in row 3, tail is negative. Rows 0 and
// 32 are exact, with no lo or tail. The rows span a quarter turn while TrigReduced::n runs to 127,
// so n has to be folded before it can index here: sin(40 pi/64) = sin(24 pi/64) is row 24, and row
// 32 - 24 = 8 gives its cosine up to sign.
const SinTablePoint kSinOfPiOver64[kSinTableSize] = {
    {0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0},  // 0
    {0x1.91f65f10dd814p-5, -0x1.912bd0d569a9p-61, 0x1.91f65fp-5, 0x1.0dd813e6ed42fp-33},  // 1
    {0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60, 0x1.917a6cp-4, -0x1.eb25ea0f138c7p-31},  // 2
    {0x1.2c8106e8e613ap-3, 0x1.13000a89a11ep-58, 0x1.2c8107p-3, -0x1.719ec5dd9ffebp-31},  // 3
    {0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57, 0x1.8f8b84p-3, -0x1.cb2cfaa4da337p-30},  // 4
    {0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57, 0x1.f19f978p-3, 0x1.90af8d57a4222p-30},  // 5
    {0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56, 0x1.294063p-2, -0x1.2a60fa574a369p-30},  // 6
    {0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf62p-62, 0x1.58f9a78p-2, -0x1.2a701180f7eep-29},  // 7
    {0x1.87de2a6aea963p-2, -0x1.72cedd3d5a61p-57, 0x1.87de2a8p-2, -0x1.51569d2e59dbap-30},  // 8
    {0x1.b5d1009e15ccp-2, 0x1.5b362cb974183p-57, 0x1.b5d1008p-2, 0x1.e15cc02b66c59p-30},  // 9
    {0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58, 0x1.e2b5d38p-2, 0x1.bd8ec78362475p-36},  // 10
    {0x1.073879922ffeep-1, -0x1.a5a014347406cp-55, 0x1.0738798p-1, 0x1.22ffed9697fafp-29},  // 11
    {0x1.1c73b39ae68c8p-1, 0x1.b25dd267f66p-55, 0x1.1c73b38p-1, 0x1.ae68c86c9774ap-29},  // 12
    {0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57, 0x1.30ff8p-1, -0x1.8f47e58f7e631p-28},  // 13
    {0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57, 0x1.44cf328p-1, -0x1.7b7114f3fc4afp-28},  // 14
    {0x1.57d69348cecap-1, -0x1.75720992bfbb2p-55, 0x1.57d6938p-1, -0x1.b989b02eae413p-28},  // 15
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55, 0x1.6a09e68p-1, -0x1.80c4336f74d05p-29},  // 16
    {0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56, 0x1.7b5df2p-1, 0x1.3557d76f0ac85p-28},  // 17
    {0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55, 0x1.8bc8068p-1, 0x1.8a8ba05a743dap-28},  // 18
    {0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55, 0x1.9b3e048p-1, -0x1.8f17e98771434p-34},  // 19
    {0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60, 0x1.a9b6628p-1, 0x1.0ea1a3033ec62p-29},  // 20
    {0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55, 0x1.b728348p-1, -0x1.7348e1378d3e6p-28},  // 21
    {0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56, 0x1.c38b2fp-1, 0x1.80bdb0d23e9d1p-29},  // 22
    {0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58, 0x1.ced7af8p-1, -0x1.e19c46879edafp-28},  // 23
    {0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56, 0x1.d906bdp-1, -0x1.9ae573aea067cp-30},  // 24
    {0x1.e212104f686e5p-1, -0x1.014c76c126527p-55, 0x1.e212108p-1, -0x1.84bc8da0298eep-28},  // 25
    {0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55, 0x1.e9f4158p-1, -0x1.39d225a27d387p-29},  // 26
    {0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56, 0x1.f0a7ef8p-1, 0x1.c9186b952c7aep-28},  // 27
    {0x1.f6297cff75cbp-1, 0x1.562172a361fd3p-56, 0x1.f6297dp-1, -0x1.1469faa77a357p-34},  // 28
    {0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55, 0x1.fa7558p-1, -0x1.eeb5d2bd05465p-30},  // 29
    {0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55, 0x1.fd88dap-1, 0x1.e89292cf04139p-28},  // 30
    {0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57, 0x1.ff621ep-1, 0x1.bcb6bef1d421fp-28},  // 31
    {0x1p+0, 0x0p+0, 0x1p+0, 0x0p+0},  // 32
};

// The spacing of 1/64 leaves a small remainder by the identity atan(t) = atan(c) + atan((t - c) /
// (1 + t c)) with c = i/64. For t = 0.3, 64 t = 19.2 gives i = 19 and c = 0.296875; the remainder
// is about 0.0029, and row 19, about 0.2886, plus that makes 0.2915. With the nearest i the
// remainder stays within 1/128. Row 64 is atan(1) = pi/4, so t above 1 needs another identity,
// such as pi/2 - atan(1/t). That row has the same digits as kPiOver64 in trig_reduction.cpp with
// both exponents 4 higher, a quick check of either constant.
const DoubleDouble kAtanOfSixtyFourths[kAtanTableSize] = {
    {0x0p+0, 0x0p+0},  // 0
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff5p-61},  // 1
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},  // 2
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},  // 3
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},  // 4
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},  // 5
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},  // 6
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},  // 7
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},  // 8
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},  // 9
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},  // 10
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},  // 11
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},  // 12
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},  // 13
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},  // 14
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},  // 15
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},  // 16
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},  // 17
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},  // 18
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},  // 19
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},  // 20
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},  // 21
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},  // 22
    {0x1.614840309cfe2p-2, -0x1.a725715711fp-56},  // 23
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},  // 24
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},  // 25
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},  // 26
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},  // 27
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},  // 28
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca504p-56},  // 29
    {0x1.c0db4c94ec9fp-2, -0x1.cc1ce70934c34p-56},  // 30
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},  // 31
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},  // 32
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},  // 33
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},  // 34
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},  // 35
    {0x1.0657e94db30dp-1, -0x1.d5b495f6349e6p-56},  // 36
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},  // 37
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},  // 38
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},  // 39
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},  // 40
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},  // 41
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},  // 42
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},  // 43
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},  // 44
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},  // 45
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644fp-56},  // 46
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},  // 47
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},  // 48
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},  // 49
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},  // 50
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a95p-56},  // 51
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},  // 52
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},  // 53
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},  // 54
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},  // 55
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},  // 56
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},  // 57
    {0x1.78f6bbd5d315ep-1, 0x1.406a08980374p-55},  // 58
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},  // 59
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},  // 60
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},  // 61
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},  // 62
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},  // 63
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},  // 64
};

}  // namespace gnsensors::portable_math
