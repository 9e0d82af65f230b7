#include <iostream>
int main() { std::cerr << "vellamond-cli: not built yet\n"; return 1; }
