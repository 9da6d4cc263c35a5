# The two set-up commands of the README:
#   make run   builds only the tool in Release (no GoogleTest needed) and
#              produces a dataset from the shipped motion in $(DATASET): three
#              CSV files and one SVG drawing per frame
#   make test  builds the tool with every test and the Python module, and runs
#              them through CTest
#   make python builds the Python module ossiform in $(BUILD)/python
BUILD ?= build
TOOL_BUILD ?= build-tool
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
DATASET ?= dataset

.PHONY: all build tool run test clean deps test-deps python python-deps

all: build

# The Debian packages a fresh machine lacks (installed as root or through sudo).
deps:
	scripts/install_dependencies.sh build
test-deps:
	scripts/install_dependencies.sh test
python-deps:
	scripts/install_dependencies.sh python

# The tool and the tests.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The tool alone, in a build folder of its own, without the tests.
tool:
	cmake -S . -B $(TOOL_BUILD) -DCMAKE_BUILD_TYPE=Release -DOSSIFORM_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(TOOL_BUILD) -j $(JOBS) --target ossiform

# The CSV files are appended to by every run; start them afresh so that the
# folder holds exactly one dataset. --svg replaces the old drawings itself.
run: deps tool
	mkdir -p $(DATASET)
	rm -f $(DATASET)/2d_example.csv $(DATASET)/3d_example.csv $(DATASET)/bvh_example.csv
	./$(TOOL_BUILD)/ossiform --from Motions/example.bvh \
	  --csv $(DATASET) example.csv all --svg $(DATASET)

# The tests include those of the Python module, so the test build has it.
test: test-deps
	$(MAKE) build CMAKE_FLAGS="-DOSSIFORM_BUILD_PYTHON=ON $(CMAKE_FLAGS)"
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The module alone: $(BUILD)/python/ossiform.*.so, for Debian's python3.
python: python-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DOSSIFORM_BUILD_PYTHON=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target ossiform_python

clean:
	rm -rf $(BUILD) $(TOOL_BUILD)
