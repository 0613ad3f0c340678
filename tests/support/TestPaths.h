#pragma once
#include <string>
#include <vector>

// Folders known at build time: test fixtures, the sample sources, and the built program's folder.
inline const std::string FixturesDir = LOREWICK_FIXTURES_DIR;
inline const std::string SampleDir = LOREWICK_SAMPLE_DIR;
inline const std::string BinDir = LOREWICK_BIN_DIR;
inline const std::string BuiltDataDir = LOREWICK_DATA_DIR;

// The import's five sources, named as below a data folder and below SampleDir.
inline const std::vector<std::string> SourceFiles = {
    "oracle/ORT110-01-03.txt", "oracle/ORUnglued.txt", "oracle/ORPortal.txt", "cardindex/index.txt",
    "summary/rule-cards.html"};
