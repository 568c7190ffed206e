# cmake -DFROM=dir -DTO=dir -DFILES=a,b -P copy_missing.cmake: copies each of FILES
# from FROM to TO where TO has none, keeping its mode; an existing file is left alone.
string(REPLACE "," ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${TO}/${file}")
    file(MAKE_DIRECTORY "${TO}")
    file(COPY "${FROM}/${file}" DESTINATION "${TO}")
    message(STATUS "Put the shipped ${file} into ${TO}")
  endif()
endforeach()
