# The two set-up commands of the README:
#   make run   builds in Release and produces a dataset from the shipped motion
#              in $(DATASET): three CSV files and one SVG drawing per frame
#   make test  builds and runs every test through CTest
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
DATASET ?= dataset

.PHONY: all build run test clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The CSV files are appended to by every run; start them afresh so that the
# folder holds exactly one dataset. --svg replaces the old drawings itself.
run: build
	mkdir -p $(DATASET)
	rm -f $(DATASET)/2d_example.csv $(DATASET)/3d_example.csv $(DATASET)/bvh_example.csv
	./$(BUILD)/ossiform --from Motions/example.bvh \
	  --csv $(DATASET) example.csv all --svg $(DATASET)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
