#pragma once

// No mathematical function is provided: the programs only add, multiply and divide.
