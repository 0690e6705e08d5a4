if(TARGET qm_mqtt)
  qm_benchmark(mqtt_bench SOURCES mqtt_bench.cpp DEPS qm_mqtt)
endif()
