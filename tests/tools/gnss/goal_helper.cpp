// SPDX-License-Identifier: Apache-2.0
// Helpers of the 2024 goals (goals_2024.cmake), independent of the tools' readers:
//   goal_helper ecef POSITION_FILE
//       prints the "lat lon h" of the file (degrees, degrees, metres) as X,Y,Z in metres on WGS 84;
//   goal_helper plant IN OUT SAT BIAS FIRST [SAT BIAS FIRST ...]
//       copies the RINEX 3 observation file IN to OUT with BIAS metres added to every code (C..) observation
//       of satellite SAT (e.g. G13) in the epochs from index FIRST (0 is the first epoch) on.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Ecef(const char *path)
{
    std::ifstream in(path);
    double lat = 0.0;
    double lon = 0.0;
    double h = 0.0;
    if (!(in >> lat >> lon >> h)) {
        std::cerr << "cannot read lat lon h from " << path << "\n";
        return 1;
    }
    const double a = 6378137.0;
    const double e2 = 0.00669437999014;
    const double rad = 3.14159265358979323846 / 180.0;
    const double sl = std::sin(lat * rad);
    const double n = a / std::sqrt(1.0 - e2 * sl * sl);
    std::printf("%.4f,%.4f,%.4f\n", (n + h) * std::cos(lat * rad) * std::cos(lon * rad),
                (n + h) * std::cos(lat * rad) * std::sin(lon * rad), (n * (1.0 - e2) + h) * sl);
    return 0;
}

struct Fault {
    double bias;
    long first;
};

int Plant(int argc, char **argv)
{
    std::map<std::string, Fault> faults;
    for (int i = 4; i + 2 < argc; i += 3) {
        faults[argv[i]] = Fault{std::strtod(argv[i + 1], nullptr), std::strtol(argv[i + 2], nullptr, 10)};
    }
    std::ifstream in(argv[2]);
    std::ofstream out(argv[3]);
    if (!in || !out) {
        std::cerr << "cannot open the files\n";
        return 1;
    }
    std::map<char, std::vector<std::string>> types;
    char current = ' ';
    bool header = true;
    long epoch = -1;
    std::string line;
    while (std::getline(in, line)) {
        if (header) {
            if (line.find("SYS / # / OBS TYPES") != std::string::npos) {
                if (line[0] != ' ') {
                    current = line[0];
                }
                std::istringstream fields(line.substr(7, 51));
                std::string t;
                while (fields >> t) {
                    types[current].push_back(t);
                }
            }
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (!line.empty() && line[0] == '>') {
            ++epoch;
        } else if (line.size() >= 3) {
            const auto f = faults.find(line.substr(0, 3));
            if (f != faults.end() && epoch >= f->second.first) {
                const std::vector<std::string> &t = types[line[0]];
                for (size_t k = 0; k < t.size(); ++k) {
                    const size_t at = 3 + 16 * k;
                    if (t[k][0] != 'C' || line.size() < at + 14) {
                        continue;
                    }
                    const std::string field = line.substr(at, 14);
                    if (field.find_first_not_of(' ') == std::string::npos) {
                        continue;
                    }
                    char text[32];
                    std::snprintf(text, sizeof text, "%14.3f", std::strtod(field.c_str(), nullptr) + f->second.bias);
                    line.replace(at, 14, text);
                }
            }
        }
        out << line << '\n';
    }
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "ecef") {
        return Ecef(argv[2]);
    }
    if (argc >= 7 && (argc - 4) % 3 == 0 && std::string(argv[1]) == "plant") {
        return Plant(argc, argv);
    }
    std::cerr << "usage: goal_helper ecef FILE | plant IN OUT SAT BIAS FIRST [...]\n";
    return 2;
}
